// A HotSync under the world's faults, through the real talvo-hotsync and libtalvocond.so
// against real handheld directories: two patients of one name, a record that cannot be
// printed among good ones, a printer down and then up, more records than the old attempt
// limit, an unreadable patient database, a record too large to hand over, a records folder
// that cannot be written, a lost connection. For each: what was saved (by content), what was
// printed and how often, the handheld's marks, the HotSync log and the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hotsync/hotsync_site.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

class HotSyncFaults : public ::testing::Test, public HotSyncSite {};

// The "N kept on the handheld" of the summary line; -1 when there is none.
int kept_in_summary(const std::string& out) {
    const std::string marker = " kept on the handheld";
    std::size_t at = out.rfind(marker);
    if (at == std::string::npos) {
        return -1;
    }
    std::size_t start = out.rfind(' ', at - 1);
    return std::stoi(out.substr(start + 1, at - start - 1));
}

TEST_F(HotSyncFaults, TwoPatientsOfOneNameAreBothKeptInOneSyncAcrossSyncsAndFromTwoHandhelds) {
    ini["PrintToPrinter"] = "1";
    write_ini();
    // Two unknown men without ids, one sync: both records, both printouts, both PDFs.
    chart_on(handheld, chart("UNKNOWN MALE", "", 1));
    chart_on(handheld, chart("UNKNOWN MALE", "", 2));
    ToolResult first = hotsync(handheld);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_TRUE(all_saved(patients(handheld)));
    EXPECT_EQ(marked(patients(handheld)), 0);
    EXPECT_EQ(files_of(records).size(), 2u);
    EXPECT_TRUE(fs::exists(records + "UNKNOWN MALE  .pat"));
    EXPECT_TRUE(fs::exists(records + "UNKNOWN MALE   (2).pat"));
    EXPECT_TRUE(fs::exists(printouts + "UNKNOWN MALE   (2).txt"));
    EXPECT_TRUE(fs::exists(pdfs + "UNKNOWN MALE  .pdf"));
    EXPECT_TRUE(fs::exists(pdfs + "UNKNOWN MALE   (2).pdf"));
    EXPECT_NE(first.out.find("TALVO: an earlier record of the same name was kept as "
                             "UNKNOWN MALE   (2).pat"),
              std::string::npos)
        << first.out;
    // The kept printout is the earlier patient's chart, the plain one the newer's.
    EXPECT_NE(read_file(printouts + "UNKNOWN MALE  .txt"),
              read_file(printouts + "UNKNOWN MALE   (2).txt"));

    // Names that differ only in letters a file name cannot hold, at the next sync.
    chart_on(handheld, chart("\xC9RIK M\xDCLLER", "7", 1));
    ASSERT_EQ(hotsync(handheld).status, 0);
    chart_on(handheld, chart("\xC9RIK M\xD6LLER", "7", 1));
    ToolResult across = hotsync(handheld);
    ASSERT_EQ(across.status, 0) << across.out << across.err;
    EXPECT_TRUE(fs::exists(records + "_RIK M_LLER 7 .pat"));
    EXPECT_TRUE(fs::exists(records + "_RIK M_LLER 7  (2).pat"));

    // A second handheld syncing into the same records folder.
    std::string other = make_handheld("second");
    chart_on(other, chart("UNKNOWN MALE", "", 3));
    ToolResult second = hotsync(other);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_TRUE(all_saved(patients(handheld)));
    EXPECT_TRUE(all_saved(patients(other)));
    EXPECT_EQ(files_of(records).size(), 5u);
    EXPECT_TRUE(fs::exists(records + "UNKNOWN MALE   (3).pat"));

    // The same bytes again are the same record: nothing is kept twice.
    ToolResult again = hotsync(other, {});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(files_of(records).size(), 5u);
}

TEST_F(HotSyncFaults, WithoutAConfigurationTheSyncDoesNotRunAndExitsOne) {
    chart_on(handheld, chart("PATIENT 0", "", 1));
    fs::remove(install + "voskari.ini");
    ToolResult run = hotsync(handheld);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("no configuration: " + install + "voskari.ini does not exist"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(marked(patients(handheld)), 1);
}

TEST_F(HotSyncFaults, ARecordThatCannotBePrintedBlocksNoOtherAndIsNotPrintedTwice) {
    for (int i = 0; i < 7; ++i) {
        // The fourth names a chief complaint the template does not have.
        chart_on(handheld, chart("PATIENT " + std::to_string(i), "", i == 3 ? 999 : 1));
    }
    ToolResult first = hotsync(handheld);
    EXPECT_EQ(first.status, kExitIncomplete) << first.out << first.err;
    EXPECT_TRUE(all_saved(patients(handheld)));
    EXPECT_EQ(files_of(printouts).size(), 6u);
    EXPECT_EQ(marked(patients(handheld)), 7);
    EXPECT_NE(first.out.find("TALVO: record of PATIENT 3 (PATIENT 3  .pat) not done"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.err.find("PATIENT 3"), std::string::npos) << first.err;
    EXPECT_NE(first.out.find("HotSync not complete: 7 records read, 7 saved, 6 printed, 0 already "
                             "done, 7 kept on the handheld"),
              std::string::npos)
        << first.out;

    // The marks stayed: the next sync brings all seven, prints none of the six again.
    ToolResult second = hotsync(handheld);
    EXPECT_EQ(second.status, kExitIncomplete);
    EXPECT_EQ(count_of(trace(), "Done printing patient record."), 0);
    EXPECT_NE(second.out.find("7 records read, 0 saved, 0 printed, 6 already done, 7 kept"),
              std::string::npos)
        << second.out;
}

TEST_F(HotSyncFaults, APrinterDownSavesAndPrintsToFileAndPrintsOnPaperWhenItIsBack) {
    ini["PrintToPrinter"] = "1";
    write_ini();
    for (int i = 0; i < 4; ++i) {
        chart_on(handheld, chart("PATIENT " + std::to_string(i), "", 1));
    }
    fs::remove_all(pdfs);  // the printer is down
    ToolResult down = hotsync(handheld);
    EXPECT_EQ(down.status, kExitIncomplete) << down.out << down.err;
    EXPECT_TRUE(all_saved(patients(handheld)));
    EXPECT_EQ(files_of(printouts).size(), 4u);
    EXPECT_EQ(marked(patients(handheld)), 4);
    EXPECT_EQ(count_of(down.out, "TALVO: printer failed"), 1) << down.out;
    EXPECT_EQ(count_of(trace(), "Printer failed earlier in this HotSync"), 3);

    fs::create_directories(pdfs);  // and up again
    std::map<std::string, std::string> texts = files_of(printouts);
    for (const auto& [name, text] : texts) {
        fs::remove(printouts + name);  // any text printout made again would show
    }
    ToolResult up = hotsync(handheld);
    EXPECT_EQ(up.status, 0) << up.out << up.err;
    EXPECT_EQ(files_of(pdfs).size(), 4u);
    EXPECT_TRUE(files_of(printouts).empty());
    EXPECT_EQ(marked(patients(handheld)), 0);
}

TEST_F(HotSyncFaults, FiveHundredFiveModifiedRecordsAllComeOff) {
    ini["PrintToFile"] = "0";
    write_ini();
    chart_on(handheld, chart("PATIENT 0000", "", 1));
    PalmDatabase db = patients(handheld);
    ASSERT_EQ(db.records.size(), 1u);
    std::vector<unsigned char> seed = db.records[0].data;
    db.records.clear();
    const std::string name = "PATIENT 0000";
    auto at = std::search(seed.begin(), seed.end(), name.begin(), name.end());
    ASSERT_NE(at, seed.end());
    for (int i = 0; i < 505; ++i) {
        PalmRecord record;
        record.data = seed;
        std::string digits = std::to_string(1000 + i);
        std::copy(digits.begin(), digits.end(),
                  record.data.begin() + (at - seed.begin()) + 8);  // "PATIENT " then the number
        record.attributes = kDirty;
        record.unique_id = static_cast<std::uint32_t>(i + 1);
        db.records.push_back(std::move(record));
    }
    ASSERT_TRUE(succeeded(write_palm_database(handheld + "/" + kPatientDb + ".pdb", db)));
    ToolResult run = hotsync(handheld);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(files_of(records).size(), 505u);
    EXPECT_EQ(marked(patients(handheld)), 0);
}

struct BrokenCase {
    const char* what;
    int saved;             // records saved of the seven; -1: some, not all
    int marks;             // modified marks left
    const char* log_says;  // in the HotSync log
};

class HotSyncBroken : public HotSyncFaults, public ::testing::WithParamInterface<BrokenCase> {
  protected:
    // Breaks the sync as the case says, once the seven records are on the handheld; the
    // environment of the sync.
    std::vector<std::string> break_it(const std::string& what) {
        std::string db_path = handheld + "/" + kPatientDb + ".pdb";
        if (what == std::string("unreadable_patient_database")) {
            write_file(db_path, std::string(100, 'x'));
        } else if (what == std::string("record_over_64000_bytes")) {
            PalmDatabase db = patients(handheld);
            db.records[2].data.assign(65000, 0x11);
            EXPECT_TRUE(succeeded(write_palm_database(db_path, db)));
        } else if (what == std::string("records_folder_unwritable")) {
            fs::remove_all(records);
            write_file(install + "records", "not a folder");
        } else if (what == std::string("lost_connection_mid_upload")) {
            return {"TALVO_SYNC_FAIL_AFTER=8"};
        } else if (what == std::string("handheld_cannot_be_written")) {
            // Without printing the calls are: register, open, count, seven reads, the read
            // that finds no more, the reset of the marks, and the close that writes them.
            ini["PrintToFile"] = "0";
            write_ini();
            return {"TALVO_SYNC_FAIL_AT=13:0x4014"};
        } else if (what == std::string("marks_reset_refused")) {
            return {"TALVO_SYNC_FAIL_AT=SyncResetSyncFlags#1:0x4014"};
        } else if (what == std::string("read_refused_mid_upload")) {
            return {"TALVO_SYNC_FAIL_AT=SyncReadNextModifiedRec#3:0x4014"};
        }
        return {};
    }
};

TEST_P(HotSyncBroken, TheFailureIsToldAndNothingIsReportedAsDone) {
    const BrokenCase& c = GetParam();
    for (int i = 0; i < 7; ++i) {
        chart_on(handheld, chart("PATIENT " + std::to_string(i), "", 1));
    }
    std::vector<std::string> env = break_it(c.what);
    ToolResult run = hotsync(handheld, env);
    EXPECT_EQ(run.status, kExitIncomplete) << run.out << run.err;
    EXPECT_NE(run.out.find(c.log_says), std::string::npos) << run.out;
    EXPECT_FALSE(run.err.empty());
    int saved = static_cast<int>(files_of(records).size());
    if (c.saved >= 0) {
        EXPECT_EQ(saved, c.saved);
    } else {
        EXPECT_LT(saved, 7);
    }
    if (c.marks >= 0) {
        EXPECT_EQ(marked(patients(handheld)), c.marks);
        // The summary counts what the handheld's marks say.
        EXPECT_EQ(kept_in_summary(run.out), c.marks) << run.out;
    }
    EXPECT_NE(run.out.find("HotSync not complete: "), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotSyncBroken,
    ::testing::Values(
        BrokenCase{"unreadable_patient_database", 0, -1,
                   "TALVO: Opening the patient database failed"},
        BrokenCase{"record_over_64000_bytes", 6, 7,
                   "record #2 of 65000 bytes is larger than the 64000-byte record buffer"},
        BrokenCase{"records_folder_unwritable", 0, 7, "not saved: Failure writing file"},
        BrokenCase{"lost_connection_mid_upload", -1, 7,
                   "SyncReadNextModifiedRec failed (SYNCERR_LOST_CONNECTION"},
        BrokenCase{"handheld_cannot_be_written", 7, 7,
                   "TALVO: SyncDBClose failed (SYNCERR_REMOTE_NO_SPACE"},
        BrokenCase{"marks_reset_refused", 7, 7,
                   "TALVO: SyncResetSyncFlags failed (SYNCERR_REMOTE_NO_SPACE"},
        BrokenCase{"read_refused_mid_upload", 2, 7,
                   "TALVO: SyncReadNextModifiedRec failed (SYNCERR_REMOTE_NO_SPACE"}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace talvo
