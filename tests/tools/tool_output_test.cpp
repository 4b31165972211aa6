// Every tool notices when what it writes on standard output is lost, and says which version
// it is.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/patient_record_maker.h"
#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::image_bytes;
using testing_support::make_patient_record;
using testing_support::PatientSample;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// Runs program with its standard output on /dev/full, where every write fails.
ToolResult run_into_full_device(const std::string& program, const std::vector<std::string>& args) {
    // After -c and the script, sh takes the next argument as $0 and the rest as $@. For show
    // p.pat, $0 is the program and $@ is show and p.pat, and the quotes keep arguments with spaces
    // whole. Because exec replaces the shell, the status is the tool's own. Standard error is not
    // redirected, so the message still reaches the test.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", program};
    shell.insert(shell.end(), args.begin(), args.end());
    return run_tool("/bin/sh", shell, testing_support::kNoConfigurationEnv);
}

TEST(ToolOutput, LostStandardOutputIsAFailure) {
    TempDir dir;
    const std::string templ = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
    auto rec = std::make_unique<Arecord>();
    make_patient_record(PatientSample{}, *rec);
    write_file(dir.file("p.pat"), image_bytes(*rec));
    // The list case needs an existing handheld directory; without one it could fail with status 1
    // for another reason.
    ASSERT_EQ(run_tool(TALVO_HANDHELD_CLI, {"init", dir.file("hh")}).status, 0);
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string tool;
    };
    // Short outputs such as the version line can sit in a buffer until the program ends, so a tool
    // has to check the final flush as well as its writes.
    const Case cases[] = {
        {TALVO_CLI, {"--help"}, "talvo"},
        {TALVO_CLI, {"--version"}, "talvo"},
        {TALVO_CLI, {"compile", templ}, "talvo"},
        {TALVO_CLI, {"compile", templ, "--json"}, "talvo"},
        {TALVO_CLI, {"show", dir.file("p.pat")}, "talvo"},
        {TALVO_CLI, {"show", dir.file("p.pat"), "--json"}, "talvo"},
        {TALVO_CLI, {"compile", "--help"}, "talvo"},
        {TALVO_HANDHELD_CLI, {"--help"}, "talvo-handheld"},
        {TALVO_HANDHELD_CLI, {"list", dir.file("hh")}, "talvo-handheld"},
    };
    for (const Case& c : cases) {
        // Labels a failure with the first and last argument: compile, templ, --json reads as
        // compile --json, and a lone --help stays as it is.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args.back() : ""));
        ToolResult result = run_into_full_device(c.program, c.args);
        EXPECT_EQ(result.status, 1) << result.err;
        // Only the part up to the colon is matched, which leaves the wording of the system's
        // reason open.
        EXPECT_NE(result.err.find(c.tool + ": cannot write standard output: "), std::string::npos)
            << result.err;
    }
}

TEST(ToolOutput, VersionIsOneLineFromTheBuild) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string expected;
    };
    const std::string version = TALVO_VERSION_FOR_TESTS;
    // The subcommands are given none of their operands, so --version has to be answered before
    // those are checked. The line names the tool, not the subcommand.
    const Case cases[] = {
        {TALVO_CLI, {"--version"}, "talvo " + version + "\n"},
        {TALVO_CLI, {"compile", "--version"}, "talvo " + version + "\n"},
        {TALVO_CLI, {"show", "--version"}, "talvo " + version + "\n"},
        {TALVO_CLI, {"print", "--version"}, "talvo " + version + "\n"},
        {TALVO_CLI, {"scramble", "--version"}, "talvo " + version + "\n"},
        {TALVO_CLI, {"chart", "--version"}, "talvo " + version + "\n"},
        {TALVO_HANDHELD_CLI, {"--version"}, "talvo-handheld " + version + "\n"},
        {TALVO_HANDHELD_CLI, {"list", "--version"}, "talvo-handheld " + version + "\n"},
    };
    for (const Case& c : cases) {
        ToolResult result = run_tool(c.program, c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

}  // namespace
}  // namespace talvo
