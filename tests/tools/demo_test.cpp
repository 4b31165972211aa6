// scripts/demo with the built tools: a whole HotSync puts the template on a new handheld, and
// every sample chart charted there comes off it saved and printed as its golden printout; a
// folder that the demo did not make is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

const std::string kDemo = std::string(TALVO_FIXTURES_DIR) + "/../../scripts/demo";

// The build folder that holds the tools: TALVO_CLI is BUILD/src/tools/talvo.
std::string build_dir() {
    return fs::path(TALVO_CLI).parent_path().parent_path().parent_path().string();
}

// Runs the demo from the folder started_in (the test's own when empty).
ToolResult demo(const std::string& folder, const std::string& started_in = "") {
    // CUPS pointed at nothing, so the demo never prints on the machine's printer: its
    // pages go to PDF files in its folder.
    fs::path base = started_in.empty() ? fs::path(folder).parent_path() : fs::path(started_in);
    std::string no_cups = (fs::absolute(base) / "no-cupsd.sock").string();
    std::vector<std::string> env = {
        "TALVO_BUILD=" + build_dir(), "TALVO_INSTALL_DIR=",    "TALVO_HANDHELD=", "TALVO_ANSWERS=",
        "TALVO_PRINT_TO_PDF=",        "CUPS_SERVER=" + no_cups};
    if (started_in.empty()) {
        return run_tool("/bin/bash", {kDemo, folder}, env);
    }
    return run_tool(
        "/bin/bash",
        {"-c", "cd \"$1\" && exec /bin/bash \"$2\" \"$3\"", "demo", started_in, kDemo, folder},
        env);
}

std::vector<std::string> contents_of(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> texts;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".txt") {
            texts.push_back(read_file(entry.path().string()));
        }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(Demo, PrintsEverySampleChartAsItsGoldenPrintout) {
    TempDir dir;
    std::string folder = dir.file("demo");
    ToolResult first = demo(folder);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("== the printouts are in " + folder + "/printouts/"),
              std::string::npos)
        << first.out;
    std::vector<std::string> golden = contents_of(TALVO_GOLDEN_DIR, "er_");
    EXPECT_EQ(contents_of(folder + "/printouts", ""), golden);
    EXPECT_NE(first.out.find("== no default printer: printed pages go to " + folder + "/pdf/"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("== first HotSync"), std::string::npos);
    EXPECT_NE(first.out.find(" 20 TALVO\n"), std::string::npos) << first.out;
    for (const char* db : {"MD-cc0-Vsk1", "MD-app0-Vsk1", "MD-fld0-Vsk1", "MD-pat0-Vsk1"}) {
        EXPECT_TRUE(fs::exists(folder + "/handheld/" + db + ".pdb")) << db;
    }
    std::size_t records = 0;
    for (const auto& entry : fs::directory_iterator(folder + "/records")) {
        records += entry.path().extension() == ".pat" ? 1 : 0;
    }
    EXPECT_EQ(records, golden.size());

    // One trace for the whole run: both syncs, in order.
    std::string trace = read_file(folder + "/trace.txt");
    std::size_t first_sync = trace.find("==== first HotSync\n");
    std::size_t second_sync = trace.find("==== second HotSync\n");
    ASSERT_NE(first_sync, std::string::npos) << trace;
    ASSERT_NE(second_sync, std::string::npos) << trace;
    EXPECT_LT(first_sync, second_sync);
    EXPECT_NE(trace.find("Done Building template", first_sync), std::string::npos);
    EXPECT_NE(trace.find("Print file name: ", second_sync), std::string::npos);
    EXPECT_FALSE(fs::exists(folder + "/sync-trace.txt"));

    // A second run, named relative to where it is started, starts afresh in the same folder.
    write_file(folder + "/printouts/stale.txt", "stale");
    ToolResult second = demo("demo", dir.path().string());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(contents_of(folder + "/printouts", ""), golden);
    EXPECT_EQ(read_file(folder + "/trace.txt").find("==== first HotSync\n"), 0u);
}

TEST(Demo, LeavesAFolderItDidNotMakeAlone) {
    TempDir dir;
    std::string folder = dir.file("mine");
    fs::create_directory(folder);
    write_file(folder + "/keep.txt", "mine");
    ToolResult result = demo(folder);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "demo: " + folder + " exists and was not made by the demo; name another folder\n");
    EXPECT_EQ(read_file(folder + "/keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(folder + "/printouts"));
}

}  // namespace
}  // namespace talvo
