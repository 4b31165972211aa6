// The archive as the truth for a time stamp, through the real library: a current template
// changed without a new VKTIMESTAMP prints its stamp's records with the archived copy, is never
// downloaded and is told once; an archive that cannot be made is told with its path and reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "common/same_stamp_fixtures.h"
#include "conduit/conduit_harness.h"
#include "templates/template_databases.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::ConduitHarness;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::SyncRun;
using testing_support::SyncSettings;
using testing_support::ToolResult;
using testing_support::write_file;

const std::string& kOriginal = testing_support::kDizzinessTemplate;
const std::string& kEdited = testing_support::kChestPainSameStamp;
const std::string& kChart = testing_support::kDizzinessChart;
const std::string& kArchived = testing_support::kSameStampArchived;
const std::string kRecord = "DOE JANE ID1 ID2.pat";
const std::string kPrintout = "DOE JANE ID1 ID2.txt";

constexpr const char* kChangedAlert =
    "alert: The current template was changed without a new VKTIMESTAMP: not downloaded; records "
    "of time stamp 1200000000 print with the archived copy. Give it a new VKTIMESTAMP.\n";
constexpr const char* kChangedLog =
    "TALVO: the current template was changed without a new VKTIMESTAMP; not downloaded";

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The bytes of the handheld's three template databases.
std::map<std::string, std::string> template_files(const ConduitHarness& harness) {
    std::map<std::string, std::string> files;
    for (const TemplateDatabase& kind : kTemplateDatabases) {
        std::string path = harness.handheldDir + "/" + kind.name + ".pdb";
        files[kind.name] = fs::exists(path) ? read_file(path) : "<missing>";
    }
    return files;
}

// A handheld given the original template by a first sync (which archives it), then a record
// charted on it with that template.
class ConduitArchiveRule : public ::testing::Test {
  protected:
    void SetUp() override {
        harness_.set_option("ForceDownloadTemplates", 1);
        SyncRun first = harness_.sync(SyncSettings{eFast, "yes"});
        ASSERT_TRUE(harness_.holds_compiled_template()) << first.trace;
        ASSERT_EQ(read_file(harness_.archiveDir + kArchived), read_file(kOriginal));
        harness_.chart_file(kChart);
        harness_.set_option("UploadModifiedRecords", 1);
    }
    ConduitHarness harness_{kOriginal};
};

TEST_F(ConduitArchiveRule, AnEditedTemplateWithTheSameStampPrintsNothingWrongAndIsNotDownloaded) {
    auto databases = template_files(harness_);
    harness_.set("CurrentAppDefFile", kEdited);
    SyncRun run = harness_.sync(SyncSettings{eFast, "yes,yes,yes"});

    // Printed as charted: the same chart as a printout made from the original template.
    ToolResult original = run_tool(
        TALVO_CLI, {"print", harness_.recordsDir + kRecord, "--template", kOriginal, "--out", "-"});
    ASSERT_EQ(original.status, 0) << original.err;
    ASSERT_NE(original.out.find("Dizziness"), std::string::npos) << original.out;
    ASSERT_EQ(ConduitHarness::files_in(harness_.printoutsDir), std::vector<std::string>{kPrintout});
    EXPECT_EQ(read_file(harness_.printoutsDir + kPrintout), original.out);
    EXPECT_TRUE(run.traced("Current template differs from its archived copy: " +
                           harness_.archiveDir + kArchived + "\n"))
        << run.trace;
    EXPECT_TRUE(run.traced("Passed over: changed without a new VKTIMESTAMP"));
    EXPECT_TRUE(run.traced("Found the file :)\n"));

    // Not downloaded though forced, and nothing asked about it.
    EXPECT_TRUE(run.traced("download is forced\n"));
    EXPECT_TRUE(run.traced(
        "Not downloading: the current template was changed without a new VKTIMESTAMP\n"));
    EXPECT_FALSE(run.traced("alert yesorno"));
    EXPECT_FALSE(run.traced("write_cc_db..."));
    EXPECT_EQ(template_files(harness_), databases);
    EXPECT_NE(run.log.find("printed, 0 already done, 0 kept on the handheld; template not "
                           "downloaded"),
              std::string::npos)
        << run.log;

    // Told once, in an alert and in the HotSync log; the archived copy stays as it was.
    EXPECT_EQ(run.count(kChangedAlert), 1) << run.trace;
    // Alerts are cut at 255 characters; the changed file's path still fits.
    EXPECT_TRUE(run.traced("VKTIMESTAMP.\nChanged: " + kEdited));
    EXPECT_EQ(occurrences(run.log, kChangedLog), 1) << run.log;
    EXPECT_EQ(read_file(harness_.archiveDir + kArchived), read_file(kOriginal));
    EXPECT_EQ(ConduitHarness::files_in(harness_.archiveDir), std::vector<std::string>{kArchived});
}

struct ArchiveCase {
    const char* name;
    const char* current;  // the current template at the second sync
    bool told;            // the change is told and the download refused
};
void PrintTo(const ArchiveCase& c, std::ostream* out) {
    *out << c.name;
}

class ConduitArchiveCases : public ConduitArchiveRule,
                            public ::testing::WithParamInterface<ArchiveCase> {};

// What the second sync does with the current template against the archive made by the first.
TEST_P(ConduitArchiveCases, TheArchivedCopyDecidesTheDownload) {
    harness_.set("CurrentAppDefFile", GetParam().current);
    SyncRun run = harness_.sync(SyncSettings{eFast, "yes"});
    EXPECT_TRUE(
        run.traced("Current file found archived as: " + harness_.archiveDir + kArchived + "\n"));
    EXPECT_FALSE(run.traced("Archiving file"));
    EXPECT_EQ(run.count(kChangedAlert), GetParam().told ? 1 : 0) << run.trace;
    EXPECT_EQ(occurrences(run.log, kChangedLog), GetParam().told ? 1 : 0) << run.log;
    EXPECT_EQ(run.traced("Done sending databases\n"), !GetParam().told) << run.trace;
    EXPECT_EQ(ConduitHarness::files_in(harness_.printoutsDir), std::vector<std::string>{kPrintout});
    EXPECT_EQ(read_file(harness_.archiveDir + kArchived), read_file(kOriginal));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConduitArchiveCases,
                         ::testing::Values(ArchiveCase{"Unchanged", kOriginal.c_str(), false},
                                           ArchiveCase{"Edited", kEdited.c_str(), true}),
                         [](const auto& param_info) { return param_info.param.name; });

// The unchanged template's first sync: archived once, downloaded as before, nothing told.
TEST(ConduitArchiveFirstSync, AnUnchangedTemplateIsArchivedAndDownloaded) {
    ConduitHarness harness(kOriginal);
    harness.set_option("ForceDownloadTemplates", 1);
    SyncRun run = harness.sync(SyncSettings{eFast, "yes"});
    EXPECT_EQ(run.count("Archiving file " + harness.archiveDir + kArchived + "\n"), 1);
    EXPECT_FALSE(run.traced("alert: "));
    EXPECT_EQ(run.log.find("changed without"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("not archived"), std::string::npos) << run.log;
    EXPECT_TRUE(harness.holds_compiled_template());
    EXPECT_EQ(read_file(harness.archiveDir + kArchived), read_file(kOriginal));
}

struct UnwritableCase {
    const char* name;
    const char* archive;  // TemplateArchiveDir below the install directory
    const char* reason;
};
void PrintTo(const UnwritableCase& c, std::ostream* out) {
    *out << c.name;
}

class ConduitArchiveUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

// The archive cannot be made: told with the path and the reason, the sync goes on, and the
// next sync tries again.
TEST_P(ConduitArchiveUnwritable, IsToldAndTriedAgainAtTheNextSync) {
    ConduitHarness harness(kOriginal);
    std::string archive = harness.installDir + GetParam().archive;
    std::string name = archive + kArchived;
    write_file(harness.installDir + "a-file", "not a folder\n");
    harness.set("TemplateArchiveDir", archive);
    std::string entry = "TALVO: template not archived: " + name + " (" + GetParam().reason + ")";
    for (int sync = 1; sync <= 2; ++sync) {
        SyncRun run = harness.sync();
        EXPECT_TRUE(
            run.traced("Failure archiving file: " + name + " (" + GetParam().reason + ")\n"))
            << run.trace;
        EXPECT_EQ(run.count("alert: The current template could not be archived (" +
                            std::string(GetParam().reason) + ")"),
                  1)
            << run.trace;
        EXPECT_EQ(occurrences(run.log, entry), 1) << run.log;
        EXPECT_TRUE(run.traced("Trying to read palm template timestamp..."));
        EXPECT_NE(run.log.find(" 20 TALVO"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConduitArchiveUnwritable,
    ::testing::Values(UnwritableCase{"Missing", "no-such-folder/", "No such file or directory"},
                      UnwritableCase{"AFileInItsPlace", "a-file/", "Not a directory"}),
    [](const auto& param_info) { return param_info.param.name; });

// A folder without write permission; the superuser writes there anyway, so it is skipped then.
TEST(ConduitArchiveReadOnly, AReadOnlyFolderIsTold) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser can write to a read-only folder";
    }
    ConduitHarness harness(kOriginal);
    fs::permissions(harness.archiveDir, fs::perms::owner_read | fs::perms::owner_exec);
    SyncRun run = harness.sync();
    fs::permissions(harness.archiveDir, fs::perms::owner_all);
    EXPECT_TRUE(
        run.traced("alert: The current template could not be archived (Permission "
                   "denied)"))
        << run.trace;
    EXPECT_NE(run.log.find("TALVO: template not archived: " + harness.archiveDir + kArchived +
                           " (Permission denied)"),
              std::string::npos)
        << run.log;
}

}  // namespace
}  // namespace talvo
