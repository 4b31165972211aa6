// The talvoconfig program's command line: --help and --version answer without a window,
// anything else that Qt does not take is a usage error.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::run_tool;
using testing_support::ToolResult;

TEST(TalvoconfigCommandLine, HelpVersionAndUsageErrors) {
    struct Case {
        std::string arg;
        int status;
        std::string out;  // standard output contains this
        std::string err;  // standard error contains this
    };
    const Case cases[] = {
        {"--help", 0, "usage: talvoconfig", ""},
        {"-h", 0, "TALVO_INSTALL_DIR", ""},
        {"--version", 0, "talvoconfig " TALVO_VERSION_FOR_TESTS " (TALVO Config Version 1.01)\n",
         ""},
        {"--frobnicate", 2, "", "unknown argument '--frobnicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        ToolResult result = run_tool(TALVOCONFIG, {c.arg}, {"QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace talvo
