// A pulled cable, or one refused call, at every Sync Manager call of a sync that uploads 50 records
// and downloads the template: whatever call the connection is lost at, a clean sync afterwards
// leaves every record saved byte for byte and printed, the handheld's files whole, its marks
// cleared only once every record was saved, the whole template on the handheld, and no temporary
// file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "conduit/conduit_harness.h"
#include "records/patient_record.h"
#include "templates/template_databases.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::ConduitHarness;
using testing_support::read_file;
using testing_support::succeeded;
using testing_support::SyncRun;
using testing_support::SyncSettings;

constexpr int kRecords = 50;
constexpr const char* kPatientDb = "MD-pat0-Vsk1";
constexpr std::uint8_t kDirty = 0x40;
const std::string kSmallTemplate = std::string(TALVO_FIXTURES_DIR) + "/conduit/small_template.txt";

void empty_folder(const std::string& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
}

class LostConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        harness = testing_support::make_harness_in_memory(kSmallTemplate);
        harness->set_option("UploadModifiedRecords", 1);
        harness->set_option("DownloadModifiedTemplates", 1);
        for (int i = 0; i < kRecords; ++i) {
            harness->chart_text(
                "NAME = PATIENT " + std::to_string(i) + "\nID1 = " + std::to_string(1000 + i) +
                "\nAGE = 30\nSEX = female\nCHIEF COMPLAINT = " + std::to_string(1 + i % 3) +
                "\nNOTE 0 = seen at " + std::to_string(i) + "\nFIELD 2 = " + std::to_string(i) +
                " days\nFIELD 3 = " + std::to_string(i % 2) + "\n");
        }
        PalmDatabase db = harness->database(kPatientDb);
        ASSERT_EQ(db.records.size(), static_cast<std::size_t>(kRecords));
        for (const PalmRecord& record : db.records) {
            Arecord rec;
            rec.assign_image(record.data.data(), record.data.size());
            dsstring name;
            build_patient_record_file_name(rec, name);
            std::string file = name.c_str();
            expected[file] = std::string(record.data.begin(), record.data.end());
            printouts.insert(file.substr(0, file.size() - 4) + ".txt");
        }
        pristine = harness->handheldDir + ".pristine";
        fs::copy(harness->handheldDir, pristine, fs::copy_options::recursive);
    }

    void TearDown() override { fs::remove_all(pristine); }

    // Back to the handheld of the start and an empty desktop.
    void start_over() {
        fs::remove_all(harness->handheldDir);
        fs::copy(pristine, harness->handheldDir, fs::copy_options::recursive);
        empty_folder(harness->recordsDir);
        empty_folder(harness->printoutsDir);
        empty_folder(harness->archiveDir);
    }

    int dirty_records() const {
        int n = 0;
        for (const PalmRecord& r : harness->database(kPatientDb).records) {
            n += (r.attributes & kDirty) != 0 ? 1 : 0;
        }
        return n;
    }

    // What must hold after any sync, cut short or not.
    void check_after_any_sync(const std::string& when) {
        SCOPED_TRACE(when);
        std::set<std::string> handheld_files = {"card.ini", "HotSync.log"};
        for (const std::string& name : ConduitHarness::files_in(harness->handheldDir)) {
            if (name.size() > 4 && name.substr(name.size() - 4) == ".pdb") {
                PalmDatabase db;
                EXPECT_TRUE(succeeded(read_palm_database(harness->handheldDir + "/" + name, db)));
            } else {
                EXPECT_TRUE(handheld_files.count(name)) << "on the handheld: " << name;
            }
        }
        for (const std::string& name : ConduitHarness::files_in(harness->recordsDir)) {
            ASSERT_TRUE(expected.count(name)) << "saved: " << name;
            EXPECT_EQ(read_file(harness->recordsDir + name), expected[name]) << name;
        }
        for (const std::string& name : ConduitHarness::files_in(harness->printoutsDir)) {
            EXPECT_TRUE(printouts.count(name)) << "printed: " << name;
        }
        for (const std::string& name : ConduitHarness::files_in(harness->archiveDir)) {
            EXPECT_EQ(name, "app_def_1100000000.txt");
        }
        // The marks are cleared only once every record is on disk.
        if (dirty_records() == 0) {
            EXPECT_EQ(ConduitHarness::files_in(harness->recordsDir).size(), expected.size());
        }
    }

    // Cuts a sync at every call in turn (cut(n) gives the sync's settings for call n; a cut
    // shows as the conduit tracing code) and checks it and a clean sync after it; the number
    // of calls swept.
    // Without a number of calls, the sweep ends after three cuts in a row that did not show.
    int sweep(const std::function<SyncSettings(int)>& cut_at, const std::string& code,
              int calls = -1) {
        const SyncSettings clean{eFast, "yes,yes,yes"};
        int untouched_in_a_row = 0;
        int n = 0;
        for (; calls < 0 ? untouched_in_a_row < 3 : n < calls; ++n) {
            if (n >= 2000) {
                ADD_FAILURE() << "the sync never ends";
                break;
            }
            start_over();
            SyncRun cut = harness->sync(cut_at(n));
            bool hit = cut.result != 0 || cut.traced(code);
            untouched_in_a_row = hit ? 0 : untouched_in_a_row + 1;
            check_after_any_sync("after cutting at call " + std::to_string(n));

            SyncRun again = harness->sync(clean);
            SCOPED_TRACE("clean sync after cutting at call " + std::to_string(n));
            EXPECT_EQ(again.result, 0);
            EXPECT_FALSE(again.traced(code));
            check_after_any_sync("after the clean sync");
            EXPECT_EQ(ConduitHarness::files_in(harness->recordsDir).size(), expected.size());
            EXPECT_EQ(ConduitHarness::files_in(harness->printoutsDir).size(), printouts.size());
            EXPECT_EQ(dirty_records(), 0);
            EXPECT_EQ(ConduitHarness::files_in(harness->archiveDir),
                      std::vector<std::string>{"app_def_1100000000.txt"});
            EXPECT_TRUE(harness->holds_compiled_template());
            if (HasFailure()) {
                break;
            }
        }
        return n;
    }

    std::unique_ptr<ConduitHarness> harness;
    std::string pristine;
    std::map<std::string, std::string> expected;  // file name -> record bytes
    std::set<std::string> printouts;
};

TEST_F(LostConnection, AtEveryCallACleanSyncAfterwardsLeavesEverythingWhole) {
    int n = sweep(
        [](int call) {
            return SyncSettings{eFast, "yes,yes,yes", std::to_string(call)};
        },
        "SYNCERR_LOST_CONNECTION");
    // Far more calls than the records: every open, read, write and close was cut at.
    EXPECT_GT(n, kRecords + 20);
    std::printf("lost connection swept over %d calls\n", n);
}

TEST_F(LostConnection, ACallRefusedAtAnyPointIsMadeWholeByTheNextSync) {
    // The calls of a whole sync: the first cable pull that leaves it untouched.
    int calls = 0;
    for (;; ++calls) {
        ASSERT_LT(calls, 2000) << "the sync never ends";
        start_over();
        SyncRun cut = harness->sync(SyncSettings{eFast, "yes,yes,yes", std::to_string(calls)});
        if (cut.result == 0 && !cut.traced("SYNCERR_LOST_CONNECTION")) {
            break;
        }
    }
    // A refused call that the conduit does not look at (a yield) shows nowhere, so every call
    // of the sync is swept.
    int n = sweep(
        [](int call) {
            return SyncSettings{eFast, "yes,yes,yes", "", std::to_string(call + 1) + ":0x4001"};
        },
        "SYNCERR_UNKNOWN", calls);
    EXPECT_GT(n, kRecords + 20);
    std::printf("refused call swept over %d calls\n", n);
}

}  // namespace
}  // namespace talvo
