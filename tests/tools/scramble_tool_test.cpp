// talvo scramble / unscramble as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"
#include "support/scramble.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::write_file;

// Takes a small template through scramble and unscramble by way of files and expects the original
// bytes back. The scrambled file is also checked for its marker, because a tool that merely copied
// its input would pass the round trip too.
TEST(ScrambleTool, RoundTripsATemplate) {
    TempDir dir;
    const std::string text = "VKTIMESTAMP = 931234567\n// comment\nBEGIN SECTION = HPI\n";
    write_file(dir.file("t.txt"), text);
    auto scrambled = run_tool(TALVO_CLI, {"scramble", dir.file("t.txt"), dir.file("s.txt")});
    ASSERT_EQ(scrambled.status, 0) << scrambled.err;
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(read_file(dir.file("s.txt")).rfind(kScrambleMarker, 0), 0u);
    auto plain = run_tool(TALVO_CLI, {"unscramble", dir.file("s.txt"), dir.file("u.txt")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(read_file(dir.file("u.txt")), text);
}

TEST(ScrambleTool, UsageErrorsAndFailures) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string in_stderr;
    };
    // Status 2 stands for a command line that cannot be understood, status 1 for a well-formed one
    // whose file cannot be read.
    const Case cases[] = {
        {{}, 2, "usage: talvo COMMAND"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"scramble"}, 2, "expected IN and OUT"},
        {{"scramble", "a", "b", "c"}, 2, "expected IN and OUT"},
        {{"scramble", "--bogus", "a", "b"}, 2, "unknown option --bogus"},
        {{"scramble", dir.file("missing.txt"), dir.file("out.txt")}, 1, "cannot open"},
        {{"scramble", dir.path().string(), dir.file("out.txt")},
         1,
         "cannot read " + dir.path().string() + ": Is a directory"},
        {{"unscramble", dir.path().string(), dir.file("out.txt")},
         1,
         "cannot read " + dir.path().string() + ": Is a directory"},
    };
    for (const Case& c : cases) {
        auto result = run_tool(TALVO_CLI, c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.in_stderr), std::string::npos) << result.err;
    }
    // The cases that fail on their input share this output name, so one check after the loop shows
    // that none of them left a file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
    // Help that was asked for goes to standard output with status 0, while the bare command in the
    // table gets its usage text on standard error with status 2.
    auto help = run_tool(TALVO_CLI, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("scramble IN OUT"), std::string::npos);
    auto command_help = run_tool(TALVO_CLI, {"unscramble", "--help"});
    EXPECT_EQ(command_help.status, 0);
    EXPECT_NE(command_help.out.find("usage: talvo unscramble IN OUT"), std::string::npos);
}

}  // namespace
}  // namespace talvo
