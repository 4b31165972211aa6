// An option given twice is a usage error: the tools never guess which value was meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// Runs the two command line tools with one option repeated and expects status 2, a message naming
// that option and nothing on standard output. The table covers options that take a value and a
// bare flag. After the runs, a check of the shared directory shows that neither value of a
// repeated option was acted on.
TEST(RepeatedOption, IsAUsageError) {
    TempDir dir;
    write_file(dir.file("t.txt"), "VKTIMESTAMP = 931234567\nBEGIN CCCAT = Chest\n");
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string in_stderr;
    };
    // The print case names a record that was never written, so it also shows that the repetition
    // is reported before the record is looked for.
    const Case cases[] = {
        {TALVO_CLI,
         {"print", dir.file("p.pat"), "--out", dir.file("B"), "--out", dir.file("A")},
         "option --out given more than once"},
        {TALVO_CLI,
         {"compile", dir.file("t.txt"), "--json", "--json"},
         "option --json given more than once"},
        {TALVO_CLI,
         {"compile", dir.file("t.txt"), "--records", dir.file("r1"), "--records", dir.file("r2")},
         "option --records given more than once"},
        {TALVO_HANDHELD_CLI,
         {"init", dir.file("hh"), "--ram", "100000", "--ram", "200000"},
         "option --ram given more than once"},
    };
    for (const Case& c : cases) {
        ToolResult result = run_tool(c.program, c.args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.in_stderr), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // A tool that quietly took the first or the last value would leave one of these names behind.
    for (const char* name : {"A", "B", "r1", "r2", "hh"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    }
}

}  // namespace
}  // namespace talvo
