// The archive, the template check with the memory check and the user's questions, and the
// download, through the real library against real handheld directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/big_endian.h"
#include "conduit/conduit_harness.h"
#include "templates/appdef_records.h"
#include "templates/cc_records.h"
#include "templates/field_record.h"
#include "templates/template_databases.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::ConduitHarness;
using testing_support::read_file;
using testing_support::succeeded;
using testing_support::SyncRun;
using testing_support::SyncSettings;

// The text stops where the answer begins, so a test appends "Yes\n" or "No\n" to check the
// question and its answer as one piece of trace.
constexpr const char* kVersionQuestion =
    "alert yesorno: Palm compiled template version is not current\nDownload new template?\n"
    "(This may take a while)\n, response: ";
// Worded differently from the version question, so a test can tell which of the two was asked.
// Used without an answer, it checks that the question did not come up at all.
constexpr const char* kDownloadQuestion =
    "alert yesorno: Download New Template?\n(this may take a while), response: ";
// The number in the name is the template's own time stamp, the one the conduit traces as "Found
// time: 931234567", so the name stays the same from one sync to the next.
const std::string kArchived = "app_def_931234567.txt";

// The number of records in a template's list.
template <typename List>
std::size_t n(const List& list) {
    // The cast lets sums of these counts be compared with records.size() without mixing signed and
    // unsigned values.
    return static_cast<std::size_t>(list.count());
}

// Both amounts are in units of 1024 bytes. A handheld made with --free 500 << 10, which is 512000
// bytes, is therefore expected to show as "Free ram: 500K". The answer is part of the text, so a
// match also proves how the warning was answered.
std::string memory_warning(int free_k, int minimum_k, const char* answer) {
    return "alert yesorno: WARNING: Palm Memory Low\nFree ram: " + std::to_string(free_k) +
           "K, Recommended Minimum: " + std::to_string(minimum_k) +
           "K\nGo ahead with download anyway?, response: " + answer + "\n";
}

TEST(ConduitTemplate, WithEveryOptionOffTheSessionArchivesChecksAndAsks) {
    ConduitHarness harness;
    // The harness starts with PrintToFile set, so it has to be cleared here before every option is
    // really off.
    harness.set_option("PrintToFile", 0);
    // The charts give the handheld records that could be uploaded. Without them, the missing
    // patient_db trace and the empty records folder below would prove nothing about the upload
    // option.
    harness.chart_samples();
    SyncRun run = harness.sync();
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.traced("Archiving file " + harness.archiveDir + kArchived + "\n"));
    EXPECT_FALSE(run.traced("patient_db"));
    // A new handheld has no chief-complaint database, so reading the time stamp already fails at
    // the open. The version question that follows comes from this failure, not from comparing two
    // stamps.
    EXPECT_TRUE(
        run.traced("Trying to read palm template timestamp...\n"
                   "Error cc_db: Err: Failure opening database : "))
        << run.trace;
    EXPECT_TRUE(run.traced(std::string(kVersionQuestion) + "No\n"));
    EXPECT_FALSE(run.traced("write_cc_db..."));
    EXPECT_FALSE(harness.has_database("MD-cc0-Vsk1"));
    EXPECT_TRUE(ConduitHarness::files_in(harness.recordsDir).empty());
}

// 500K is under the 1000K wanted when the handheld holds no template, so the memory warning comes
// up between the version question and the download.
TEST(ConduitTemplate, TheVersionQuestionCountsAsTheConfirmationAfterTheMemoryCheck) {
    ConduitHarness harness(testing_support::kErTemplate, {"--free", std::to_string(500 << 10)});
    // The first two answers go to the version question and the memory warning. The "no" is left
    // for a download question: if one were asked, it would take that answer and the download
    // checked below would not happen.
    SyncRun run = harness.sync(SyncSettings{eFast, "yes,yes,no"});
    EXPECT_TRUE(run.traced(std::string(kVersionQuestion) + "Yes\n"));
    EXPECT_TRUE(run.traced(memory_warning(500, 1000, "Yes"))) << run.trace;
    EXPECT_FALSE(run.traced(kDownloadQuestion));
    EXPECT_TRUE(run.traced("write_cc_db...\n"));
    EXPECT_TRUE(run.traced("Done sending databases\n"));
    EXPECT_TRUE(harness.holds_compiled_template());
}

TEST(ConduitTemplate, TheFirstDownloadCreatesTheThreeDatabasesInOrder) {
    ConduitHarness harness;
    harness.set_option("DownloadModifiedTemplates", 1);
    SyncRun run = harness.sync(SyncSettings{eFast, "yes"});
    EXPECT_TRUE(run.traced("Palm template is not current, current = 931234567\n"));
    EXPECT_TRUE(run.traced(std::string(kDownloadQuestion) + "Yes\n"));
    // The count covers the three databases together; the loop below ties a failed search and a
    // creation to each name, in whatever order they come.
    EXPECT_EQ(run.count("Created Database!\n"), 3);
    for (const char* name : {"MD-cc0-Vsk1", "MD-app0-Vsk1", "MD-fld0-Vsk1"}) {
        EXPECT_TRUE(run.traced(std::string("Preparing for download: ") + name + "\n" +
                               "Error SyncFindDbByName : "))
            << name;
        EXPECT_TRUE(run.traced(std::string(name) + ": Database couldn't be opened, creating...\n"));
    }
    EXPECT_TRUE(run.traced("write_cc_db...\n"));
    // This is where the order is proved: the close of one database and the start of the next write
    // must be neighbouring lines. Chief complaints come first, then the application definition,
    // then the fields.
    EXPECT_TRUE(run.traced("cc_db: database closed\nwrite_appdef_db...\n"));
    EXPECT_TRUE(run.traced("app_db: database closed\nwrite_field_db...\n"));
    EXPECT_TRUE(run.traced("field_db: database closed\nDone sending databases\n"));
    EXPECT_TRUE(harness.holds_compiled_template());

    // The next sync reads the downloaded header back: equal time stamps, version 2, no
    // question and no download.
    SyncRun next = harness.sync();
    // The options set above still apply to this sync, so DownloadModifiedTemplates is on and it is
    // the equal stamps that prevent a second download.
    EXPECT_TRUE(next.traced("Palm template timestamp: 931234567\nPalm template db version: 2\n"))
        << next.trace;
    // The bare word matches both plain alerts and yes-or-no questions, so one check rules out
    // either kind.
    EXPECT_FALSE(next.traced("alert"));
    EXPECT_FALSE(next.traced("write_cc_db..."));
}

// Each record of the download is traced by what it is: the categories and sections by their
// labels, the chief complaints by number, every field by its first label.
TEST(ConduitTemplate, TheDownloadTracesEveryRecordByWhatItIs) {
    ConduitHarness harness;
    harness.set_option("ForceDownloadTemplates", 1);
    SyncRun run = harness.sync(SyncSettings{eFast, "yes"});
    // If the download itself went wrong, the trace checks below would fail in confusing ways, so
    // the test stops here.
    ASSERT_TRUE(harness.holds_compiled_template());
    const Anappdefinition& app = harness.compiled_template();
    // Labels of categories and sections are numbered from 1, so these counts also serve as the
    // index of the last label.
    const std::int32_t categories = app.lstCCCategoryRecords.count();
    const std::int32_t chief_complaints = app.lstCCRecords.count();
    const std::int32_t sections = app.lstAppSectionRecords.count();
    const std::string category_line = "Downloading Cat: ";
    const std::string section_line = "Attempting to download section: ";
    // Expected strings that span several lines pin the order as well as the content: the header's
    // line must stand directly before the first category's.
    EXPECT_TRUE(run.traced("Attempting download of theCCHeaderRecord 0...\n" + category_line +
                           cc_header::category_label(app.theCCHeaderRecord, 1) + "\n"))
        << run.trace;
    // The step from one kind of record to the next is checked at its seam: the last category must
    // be followed at once by chief complaint 1, with nothing between them.
    EXPECT_TRUE(run.traced(category_line +
                           cc_header::category_label(app.theCCHeaderRecord, categories) +
                           "\nTrying to download cc rec #1\n"));
    EXPECT_TRUE(run.traced("Trying to download cc rec #" + std::to_string(chief_complaints) +
                           "\ncc_db: database closed\n"));
    EXPECT_TRUE(run.traced("Wrote theAppDefHeaderRecord!\n" + section_line +
                           appdef_header::section_label(app.theAppDefHeaderRecord, 1) +
                           "\nDownloaded ok!\n"));
    EXPECT_TRUE(run.traced(section_line +
                           appdef_header::section_label(app.theAppDefHeaderRecord, sections) +
                           "\nDownloaded ok!\nAttempting to download SubSection...\n"));
    // Field labels are indexed from 0, unlike the category and section labels above, so 0 asks for
    // the first label of the first field.
    EXPECT_TRUE(run.traced(std::string("Wrote theFieldHeaderRecord!\nDownloading field ") +
                           field_record::label(*(*app.lstFieldRecords.begin())->record, 0) +
                           "\nDownloaded ok!\n"));
    // The checks above look at the first and last records and the seams. The counts cover the
    // middle: a skipped record or one traced twice would make a total differ from its list.
    EXPECT_EQ(run.count(category_line), categories);
    EXPECT_EQ(run.count("Trying to download cc rec #"), chief_complaints);
    // The lower-case "section: " keeps this count apart from the "SubSection..." lines, which are
    // counted separately below.
    EXPECT_EQ(run.count(section_line), sections);
    EXPECT_EQ(run.count("Attempting to download SubSection...\nDownloaded ok!\n"),
              app.lstAppSubSectionRecords.count());
    EXPECT_EQ(run.count("Downloading field "), app.lstFieldRecords.count());
}

TEST(ConduitTemplate, ADownloadOverExistingDatabasesReplacesTheirRecords) {
    ConduitHarness harness;
    harness.set_option("ForceDownloadTemplates", 1);
    harness.sync(SyncSettings{eFast, "yes"});
    ASSERT_TRUE(harness.holds_compiled_template());
    // Old records the new download must not keep.
    for (const TemplateDatabase& kind : kTemplateDatabases) {
        PalmDatabase db = harness.database(kind.name);
        // A copy of the last record is well formed, so the database still reads normally. The
        // changed unique id keeps it from sharing one with the record it was copied from.
        db.records.push_back(db.records.back());
        db.records.back().unique_id = 0xABCDE;
        ASSERT_TRUE(
            succeeded(write_palm_database(harness.handheldDir + "/" + kind.name + ".pdb", db)));
    }
    SyncRun run = harness.sync(SyncSettings{eFast, "yes"});
    EXPECT_TRUE(run.traced("download is forced\n"));
    // The existing databases are opened and emptied rather than created again, and the purge must
    // directly follow the open, once for each of the three.
    EXPECT_EQ(run.count("Existing Database Opened successfully\nSyncPurgeAllRecs succeeded\n"), 3);
    EXPECT_TRUE(harness.holds_compiled_template());
    const Anappdefinition& app = harness.compiled_template();
    // The leading 1 is the header record. A surviving extra record would make the size one more
    // than this sum.
    EXPECT_EQ(harness.database("MD-cc0-Vsk1").records.size(),
              1 + n(app.lstCCCategoryRecords) + n(app.lstCCRecords));
    EXPECT_EQ(harness.database("MD-app0-Vsk1").records.size(),
              1 + n(app.lstAppSectionRecords) + n(app.lstAppSubSectionRecords));
    EXPECT_EQ(harness.database("MD-fld0-Vsk1").records.size(), 1 + n(app.lstFieldRecords));
}

TEST(ConduitTemplate, EqualTimeStampsNeedNoDownload) {
    ConduitHarness harness;
    harness.set_option("ForceDownloadTemplates", 1);
    harness.sync(SyncSettings{eFast, "yes"});
    // A forced download goes ahead even when the stamps are equal, so the option must be off
    // before the comparison can decide anything.
    harness.set_option("ForceDownloadTemplates", 0);
    harness.set_option("DownloadModifiedTemplates", 1);
    SyncRun run = harness.sync();
    EXPECT_FALSE(run.traced("Palm template is not current"));
    EXPECT_FALSE(run.traced("alert"));
    EXPECT_FALSE(run.traced("Preparing for download"));
}

TEST(ConduitTemplate, LowMemoryWithATemplateWarnsAtTwoHundredAndNoEndsTheDecision) {
    ConduitHarness harness(testing_support::kErTemplate, {"--free", std::to_string(150 << 10)});
    harness.set_option("ForceDownloadTemplates", 1);
    // With no template on the handheld yet, the recommended minimum is 1000K. The two answers
    // accept the warning and then the download question.
    SyncRun first = harness.sync(SyncSettings{eFast, "yes,yes"});
    EXPECT_TRUE(first.traced(memory_warning(150, 1000, "Yes"))) << first.trace;
    ASSERT_TRUE(harness.holds_compiled_template());

    // The template is now present, so the minimum falls to 200K, and 150K is still below it. The
    // "no" answers the warning; the "yes" would agree to a download question, so the absence of a
    // download shows that the refusal alone settled it.
    SyncRun run = harness.sync(SyncSettings{eFast, "no,yes"});
    // The free figure is still 150K although the first sync stored three databases, so the warning
    // below can be expected with the same number.
    EXPECT_TRUE(run.traced("Palm Ram size: 16384K, Free Ram: 150K\n")) << run.trace;
    EXPECT_TRUE(run.traced(memory_warning(150, 200, "No")));
    EXPECT_FALSE(run.traced(kDownloadQuestion));
    EXPECT_FALSE(run.traced("Preparing for download"));
    EXPECT_NE(run.log.find(" 20 TALVO"), std::string::npos);
}

TEST(ConduitTemplate, NoToTheDownloadQuestionEndsTheSessionNormally) {
    ConduitHarness harness;
    harness.set_option("ForceDownloadTemplates", 1);
    SyncRun run = harness.sync(SyncSettings{eFast, "no"});
    EXPECT_TRUE(run.traced(std::string(kDownloadQuestion) + "No\n"));
    EXPECT_FALSE(run.traced("Preparing for download"));
    // The refusal comes before any database is touched, so the handheld is left without even an
    // empty one.
    EXPECT_FALSE(harness.has_database("MD-cc0-Vsk1"));
    // Saying no is a choice, not a failure: the result stays 0, and the log gets the same text
    // that is checked after other sessions that run to their end.
    EXPECT_EQ(run.result, 0);
    EXPECT_NE(run.log.find(" 20 TALVO"), std::string::npos);
}

TEST(ConduitTemplate, TheArchiveCopyIsMadeOnceAndWhole) {
    ConduitHarness harness;
    SyncRun first = harness.sync();
    EXPECT_TRUE(first.traced("Building temporary appdef to get file modify time\n"));
    EXPECT_TRUE(first.traced("Found time: 931234567\n"));
    EXPECT_TRUE(first.traced("Archiving file " + harness.archiveDir + kArchived + "\n"));
    // Comparing the whole folder listing also shows that no temporary or second copy is left
    // beside the archived file.
    EXPECT_EQ(ConduitHarness::files_in(harness.archiveDir), std::vector<std::string>{kArchived});
    EXPECT_EQ(read_file(harness.archiveDir + kArchived), read_file(harness.templatePath));

    SyncRun second = harness.sync();
    // The second sync must name the very path the first one wrote; together with the next check,
    // this shows that the existing copy is found and not written again.
    EXPECT_TRUE(
        second.traced("Current file found archived as: " + harness.archiveDir + kArchived + "\n"));
    EXPECT_FALSE(second.traced("Archiving file"));
}

TEST(ConduitTemplate, AFailedArchiveCopyIsTracedAndTheSessionGoesOn) {
    ConduitHarness harness;
    // The folder is never created, so the copy cannot be opened for writing. The trailing slash
    // matters, because the expected path is the folder and the file name simply joined.
    harness.set("TemplateArchiveDir", harness.installDir + "no-such-folder/");
    SyncRun run = harness.sync();
    // The expected text ends at the opening parenthesis, which leaves the wording of the reason
    // open.
    EXPECT_TRUE(run.traced("Failure archiving file: " + harness.installDir + "no-such-folder/" +
                           kArchived + " ("))
        << run.trace;
    EXPECT_TRUE(run.traced("Trying to read palm template timestamp..."));
    EXPECT_NE(run.log.find(" 20 TALVO"), std::string::npos);
}

TEST(ConduitTemplate, AMissingTemplateFileIsToldWithItsPathAndTheSessionGoesOn) {
    ConduitHarness harness;
    harness.set_option("UploadModifiedRecords", 1);
    harness.set_option("ForceDownloadTemplates", 1);
    int charted = harness.chart_samples();
    const std::string missing = harness.installDir + "missing.txt";
    harness.set("CurrentAppDefFile", missing);
    // With agreement queued for whatever might be asked, the missing download below cannot be put
    // down to a refusal.
    SyncRun run = harness.sync(SyncSettings{eFast, "yes,yes,yes"});
    EXPECT_EQ(run.result, 0);
    const std::string told = "TALVO: current template cannot be read: " + missing +
                             " (No such file or directory); not downloaded";
    // Exactly one line: the archive step and the template check both need the file, but the user
    // must not be told twice.
    EXPECT_EQ(run.count(told + "\n"), 1) << run.trace;
    EXPECT_NE(run.log.find(told), std::string::npos) << run.log;
    // The records are uploaded all the same (none of them is archived here: saved, not
    // printed); nothing is archived or downloaded.
    EXPECT_TRUE(run.traced("patient_db: Opened patient DB"));
    // One file per chart: the unreadable template must not cost a single record of the upload.
    EXPECT_EQ(ConduitHarness::files_in(harness.recordsDir).size(),
              static_cast<std::size_t>(charted));
    EXPECT_FALSE(run.traced("Archiving file "));
    EXPECT_FALSE(run.traced("write_cc_db..."));
    // This is a separate log text from the one above, which ends in "; not downloaded" without the
    // word "template".
    EXPECT_NE(run.log.find("; template not downloaded"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(" 20 TALVO"), std::string::npos);
}

// The write of the fifth chief complaint: the template download's writes begin with the
// chief-complaint header, then the categories, then the chief complaints in order.
std::uint64_t fifth_chief_complaint_write(const Anappdefinition& app) {
    // Writes are counted from 1. With 6 categories, for example, the header is write 1, the
    // categories are 2 to 7 and the fifth complaint is 1 + 6 + 5 = 12. This holds as long as the
    // sync writes no other records first.
    return 1 + n(app.lstCCCategoryRecords) + 5;
}

TEST(ConduitTemplate, AFailedWriteIsToldAndTheNextSyncDownloadsTheWholeTemplateAgain) {
    ConduitHarness harness;
    harness.set_option("ForceDownloadTemplates", 1);
    const Anappdefinition& app = harness.compiled_template();
    // Aimed at the write itself, however many other calls (yields of the compile among them)
    // the sync makes before it.
    std::string fail_at =
        "SyncWriteRec#" + std::to_string(fifth_chief_complaint_write(app)) + ":0x4014";
    SyncRun run = harness.sync(SyncSettings{eFast, "yes", "", fail_at});
    // The refused write ends this database's download at record 5, yet the database is still
    // closed before the conduit moves on.
    EXPECT_TRUE(
        run.traced("Trying to download cc rec #5\nError SyncWriteRec : "
                   "SYNCERR_REMOTE_NO_SPACE\ncc_db: database closed\n"))
        << run.trace;
    // This alert is a statement, without "yesorno", so it takes nothing from the queued answers.
    EXPECT_TRUE(
        run.traced("alert: Template download to the Palm failed at MD-cc0-Vsk1 "
                   "(SYNCERR_REMOTE_NO_SPACE)."));
    EXPECT_NE(run.log.find("TALVO: template download failed at MD-cc0-Vsk1"), std::string::npos)
        << run.log;
    // The chief-complaint database keeps what was written; the other two are whole.
    EXPECT_EQ(harness.database("MD-cc0-Vsk1").records.size(), 1 + n(app.lstCCCategoryRecords) + 4);
    EXPECT_EQ(harness.database("MD-app0-Vsk1").records.size(),
              1 + n(app.lstAppSectionRecords) + n(app.lstAppSubSectionRecords));
    EXPECT_EQ(harness.database("MD-fld0-Vsk1").records.size(), 1 + n(app.lstFieldRecords));

    // Its header looks current, but the three databases do not hold one whole template.
    harness.set_option("ForceDownloadTemplates", 0);
    // Without force, a download now depends on the check finding the handheld's template out of
    // date.
    harness.set_option("DownloadModifiedTemplates", 1);
    SyncRun next = harness.sync(SyncSettings{eFast, "yes"});
    // The stored header carries the current stamp, but the conduit reports 0 for both stamp and
    // version. That 0 differs from 931234567, so the ordinary comparison leads to a new download.
    EXPECT_TRUE(
        next.traced("Palm template is not whole (chief-complaint records missing), "
                    "reads as no template\nPalm template timestamp: 0\n"
                    "Palm template db version: 0\n"))
        << next.trace;
    EXPECT_TRUE(next.traced("Palm template is not current, current = 931234567\n"));
    EXPECT_TRUE(next.traced("Done sending databases"));
    EXPECT_TRUE(harness.holds_compiled_template());
}

// A forced download, agreed to, so that the handheld holds the compiled template; the
// option stays set.
void download_forced(ConduitHarness& harness) {
    // A failed ASSERT returns from this helper alone, not from the test that called it, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    harness.set_option("ForceDownloadTemplates", 1);
    harness.sync(SyncSettings{eFast, "yes"});
    ASSERT_TRUE(harness.holds_compiled_template());
}

struct LabelledFailureCase {
    // The form is the call's name, # and which occurrence of it to fail, then optionally a colon
    // and the result. The case without a result expects SYNCERR_REMOTE_NO_SPACE in the trace.
    const char* failAt;
    const char* lines;  // the failure's line with the lines before and after it
};

class ConduitLabelledFailure : public ::testing::TestWithParam<LabelledFailureCase> {};

// A failure traced under a label that ends in a line end or a colon still comes out as one
// whole line, with one separator before the result's name.
TEST_P(ConduitLabelledFailure, IsTracedAsOneLine) {
    ConduitHarness harness;
    // The template has to be there first: on a handheld without one, the open fails and the record
    // count is never asked for.
    ASSERT_NO_FATAL_FAILURE(download_forced(harness));
    // Both failures happen before the download question, so answering "no" ends the sync early
    // without affecting the lines under test.
    SyncRun run = harness.sync(SyncSettings{eFast, "no", "", GetParam().failAt});
    EXPECT_TRUE(run.traced(GetParam().lines)) << run.trace;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConduitLabelledFailure,
    ::testing::Values(LabelledFailureCase{"SyncGetDBRecordCount#1",
                                          "Trying to read palm template timestamp...\n"
                                          "Error cc_db: Err: SyncGetDBRecordCount failed : "
                                          "SYNCERR_REMOTE_NO_SPACE\n"
                                          "cc_db: database closed\n"},
                      LabelledFailureCase{"SyncReadSingleCardInfo#1:SYNCERR_LOST_CONNECTION",
                                          "download is forced\n"
                                          "Error SyncReadSingleCardInfo : SYNCERR_LOST_CONNECTION\n"
                                          "alert yesorno: Download New Template?"}),
    [](const auto& param_info) {
        // Test names may hold only letters, digits and underscores, so the name is cut at the #:
        // "SyncGetDBRecordCount#1" becomes "SyncGetDBRecordCount".
        std::string name = param_info.param.failAt;
        return name.substr(0, name.find('#'));
    });

struct WholeCase {
    // Selects the damage: "missing" removes the file, "short" drops the last record, and any other
    // word changes the header's stamp.
    const char* what;
    const char* database;
    const char* problem;
};

class ConduitWholeTemplate : public ::testing::TestWithParam<WholeCase> {};

// A handheld whose databases disagree reads as holding no template, so a sync with every
// option off asks the version question as for a handheld without one.
TEST_P(ConduitWholeTemplate, DisagreeingDatabasesReadAsNoTemplate) {
    ConduitHarness harness;
    ASSERT_NO_FATAL_FAILURE(download_forced(harness));
    std::string path = harness.handheldDir + "/" + GetParam().database + ".pdb";
    // Held as a std::string so that the comparisons below compare text and not pointers.
    std::string what = GetParam().what;
    if (what == "missing") {
        fs::remove(path);
    } else {
        PalmDatabase db = harness.database(GetParam().database);
        if (what == "short") {
            // The header stays as it was, so the loss can be noticed only by comparing the records
            // present with what the template should have.
            db.records.pop_back();
        } else {  // another template's field header: its time stamp differs
            Arecord header;
            // The stored record is plain bytes, so it is loaded into an Arecord, changed there,
            // and its whole image copied back.
            header.assign_image(db.records[0].data.data(), db.records[0].data.size());
            header.set_int32(1, 12345);
            db.records[0].data.assign(header.image(), header.image() + header.total_size());
        }
        ASSERT_TRUE(succeeded(write_palm_database(path, db)));
    }
    // The helper left the force option set; it is cleared so that the version question, not the
    // forced download's question, is the one asked.
    harness.set_option("ForceDownloadTemplates", 0);
    SyncRun run = harness.sync(SyncSettings{eFast, "no"});
    EXPECT_TRUE(run.traced(std::string("Palm template is not whole (") + GetParam().problem +
                           "), reads as no template\n"))
        << run.trace;
    EXPECT_TRUE(run.traced(std::string(kVersionQuestion) + "No\n"));
}

// A missing MD-cc0-Vsk1 is not among the cases, since that already fails at the open, as the first
// test of this group shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConduitWholeTemplate,
    ::testing::Values(WholeCase{"short", "MD-cc0-Vsk1", "chief-complaint records missing"},
                      WholeCase{"short", "MD-app0-Vsk1", "section records missing"},
                      WholeCase{"short", "MD-fld0-Vsk1", "field records missing"},
                      WholeCase{"missing", "MD-app0-Vsk1", "no application-definition header"},
                      WholeCase{"missing", "MD-fld0-Vsk1", "no field header"},
                      WholeCase{"stamp", "MD-fld0-Vsk1", "field header of another template"}),
    [](const auto& param_info) {
        // The database is part of the name because "short" and "missing" occur more than once and
        // test names must be unique. The dashes then become underscores, giving for example
        // "short_MD_cc0_Vsk1".
        std::string name = std::string(param_info.param.what) + "_" + param_info.param.database;
        for (char& c : name) {
            if (c == '-')
                c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace talvo
