// talvo-hotsync run as a process: what it asks the conduit and prints, the sync it runs on a
// handheld directory, its sync-type names, --configure, and its exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/test_support.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// Runs talvo-hotsync as a process and judges it by exit status, by what it writes to standard
// output and standard error, and by the files it leaves. The HotSyncTool fixture prepares an
// install folder with its voskari.ini and a freshly initialised handheld, and its hotsync() points
// the tool at that folder through the environment. HotSyncUsage builds on the same fixture to run
// a table of command lines. GoogleTest makes a new fixture for each test, so state carries over
// only between syncs within one test.
const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
const std::string kChart = std::string(TALVO_FIXTURES_DIR) + "/charts/er_history_male_years.chart";

class HotSyncTool : public ::testing::Test {
  protected:
    HotSyncTool() {
        // The slash at the end lets the ini values and file names below be appended directly; the
        // handheld path has none.
        install = dir.file("desktop") + "/";
        handheld = dir.file("handheld");
        fs::create_directories(install + "records");
        fs::create_directories(install + "printouts");
        fs::create_directories(install + "archive");
        write_file(install + "voskari.ini", "[VOSKARI]\nCurrentAppDefFile=" + kTemplate +
                                                "\nPatientRecordDir=" + install +
                                                "records/\nPrintoutDir=" + install +
                                                "printouts/\nTemplateArchiveDir=" + install +
                                                "archive/\nUploadModifiedRecords=1\n"
                                                "DownloadModifiedTemplates=1\nPrintToFile=1\n");
        // Only init is run, with no template compiled onto the handheld as HotSyncSite does, so
        // the first test can expect to be asked about a download.
        EXPECT_EQ(run_tool(TALVO_HANDHELD_CLI, {"init", handheld}).status, 0);
    }

    // Arguments are passed on as they are, so each test names its handheld itself, by --handheld
    // or by TALVO_HANDHELD.
    ToolResult hotsync(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        // The test's own settings come after the defaults, so they win.
        env.insert(env.begin(), {"TALVO_INSTALL_DIR=" + install, "TALVO_HANDHELD="});
        return run_tool(TALVO_HOTSYNC, args, env);
    }

    TempDir dir;
    std::string install;
    std::string handheld;
};

TEST_F(HotSyncTool, ASyncPrintsTheConduitAndTheLogAndDoesTheMainJob) {
    ASSERT_EQ(run_tool(TALVO_HANDHELD_CLI, {"chart", handheld, kTemplate, kChart}).status, 0);
    // The prompt of this sync is answered through the environment, and the status is asserted
    // because the checks below mean nothing after a failed sync.
    ToolResult first = hotsync({"--handheld", handheld}, {"TALVO_ANSWERS=yes"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The pieces join into one string, so these lines must appear in this order with nothing
    // between them.
    EXPECT_NE(first.out.find("Conduit name: TALVO\nConduit version: 0x100 (TALVO " +
                             std::string(TALVO_VERSION_FOR_TESTS) +
                             ")\n"
                             "Conduit information, name: TALVO\n"
                             "Conduit information, MFC version: 0x500\n"
                             "Conduit information, default action: eFast\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("HotSync of " + handheld + ", sync type eFast\n"), std::string::npos);
    EXPECT_NE(first.out.find("HotSync log:\n"), std::string::npos);
    EXPECT_NE(first.out.find(" 20 TALVO\n"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find('\r'), std::string::npos);  // no progress line without a terminal
    EXPECT_NE(first.err.find("Download New Template?"), std::string::npos) << first.err;
    // The name comes from the patient in the chart, much as NAME "ARCHIVED ONE", ID1 "1" and an
    // empty ID2 give "ARCHIVED ONE 1 .pat" in the template tests; another chart in kChart would
    // need other names here.
    EXPECT_TRUE(fs::exists(install + "records/HALVORSEN ERIK 20071 BED 4.pat"));
    EXPECT_TRUE(fs::exists(install + "printouts/HALVORSEN ERIK 20071 BED 4.txt"));
    EXPECT_TRUE(fs::exists(handheld + "/MD-fld0-Vsk1.pdb"));

    // The handheld is named by the environment, too; this sync's log entries only.
    ToolResult second = hotsync({}, {"TALVO_HANDHELD=" + handheld});
    ASSERT_EQ(second.status, 0) << second.err;
    // The text runs from the heading to the end of the output, so anything printed after the log
    // would change the line count below. Without the heading, substr throws and the test fails
    // there.
    std::string log = second.out.substr(second.out.find("HotSync log:\n"));
    // The heading, the opening and closing entries, the summary entry and the summary line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
    // The zeros show that the first sync finished its work: the one chart is no longer waiting,
    // and the template it downloaded is current.
    EXPECT_NE(log.find("\nHotSync done: 0 records read, 0 saved, 0 printed, 0 already done, 0 "
                       "kept on the handheld; template not needed\n"),
              std::string::npos)
        << log;
}

TEST_F(HotSyncTool, SyncTypesByNameInAnyCaseOrByNumber) {
    // The leading "e" may be left out, case does not matter, and 6 is the number of the same type;
    // each spelling is printed back as eDoNothing.
    for (const char* type : {"eDoNothing", "donothing", "EDONOTHING", "6"}) {
        ToolResult run = hotsync({"--handheld", handheld, "--sync-type", type});
        EXPECT_EQ(run.status, 0) << type << run.err;
        // The heading is followed at once by the summary line, so this also checks that such a
        // sync adds no log entries.
        EXPECT_NE(
            run.out.find(
                "sync type eDoNothing\nHotSync log:\nHotSync done: nothing to do (eDoNothing)\n"),
            std::string::npos)
            << type << ": " << run.out;
    }
    ToolResult hhtopc = hotsync({"--handheld", handheld, "--sync-type", "hhtopc"});
    EXPECT_NE(hhtopc.out.find("sync type eHHtoPC\n"), std::string::npos) << hhtopc.out;
    // A number without a name is accepted and printed as a number, whereas an unknown name such as
    // "quick" is a usage error with status 2.
    ToolResult nine = hotsync({"--handheld", handheld, "--sync-type", "9"});
    EXPECT_EQ(nine.status, 0);
    EXPECT_NE(nine.out.find("sync type 9\n"), std::string::npos) << nine.out;
}

TEST_F(HotSyncTool, ARefusedRegistrationExitsOne) {
    // The error code is given in hexadecimal but reported in decimal: 0x4001 is 4 * 4096 + 1 =
    // 16385.
    ToolResult run = hotsync({"--handheld", handheld}, {"TALVO_SYNC_FAIL_AT=1:0x4001"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("OpenConduit returned 16385\n"), std::string::npos) << run.out;
}

TEST_F(HotSyncTool, ConfigureShowsTheConduitsAnswer) {
    ToolResult run = hotsync({"--configure"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("TALVO - Use Brenmoor config program to configure conduit"),
              std::string::npos)
        << run.err;
    // The heading that a sync prints is absent, so --configure only shows the message; it needs no
    // handheld either.
    EXPECT_EQ(run.out.find("HotSync of"), std::string::npos);
}

// The table is built before any fixture exists, so args cannot hold temporary paths; the words
// HANDHELD and NOT_A_DIR stand in for them until the test runs.
struct UsageCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;  // in standard error, or standard output for status 0
};

class HotSyncUsage : public HotSyncTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(HotSyncUsage, ExitStatusAndMessage) {
    const UsageCase& c = GetParam();
    std::vector<std::string> args = c.args;
    // Only an argument that is exactly one of these words is replaced. NOT_A_DIR becomes a path in
    // the temporary folder that is never created.
    for (std::string& arg : args) {
        if (arg == "HANDHELD")
            arg = handheld;
        if (arg == "NOT_A_DIR")
            arg = dir.file("nothing");
    }
    ToolResult run = hotsync(args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const std::string& text = c.status == 0 ? run.out : run.err;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
}

// Status 2 is for a command line that cannot be used, 1 for a usable one whose handheld or conduit
// cannot be opened. The what field becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HotSyncUsage,
    ::testing::Values(
        UsageCase{"help", {"--help"}, 0, "usage: talvo-hotsync"},
        UsageCase{"version", {"--version"}, 0, "talvo-hotsync " TALVO_VERSION_FOR_TESTS},
        UsageCase{"unknown_argument", {"--fast"}, 2, "unknown argument: --fast"},
        UsageCase{"unknown_sync_type", {"--sync-type", "quick"}, 2, "unknown sync type: quick"},
        UsageCase{"missing_value", {"--handheld"}, 2, "--handheld needs a value"},
        UsageCase{"no_handheld", {}, 2, "no handheld"},
        UsageCase{"not_a_directory", {"--handheld", "NOT_A_DIR"}, 1, "cannot attach the handheld"},
        UsageCase{"missing_conduit",
                  {"--handheld", "HANDHELD", "--conduit", "/nonexistent/libtalvocond.so"},
                  1,
                  "talvo-hotsync: "}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace talvo
