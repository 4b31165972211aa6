// The harness that runs the tools as processes: it reads standard output and error together
// (a tool that fills its error pipe first never hangs a test) and ends a tool, with every
// process it started, past its time limit.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::run_tool;
using testing_support::ToolResult;

// Whether process pid is gone (or a zombie nobody has reaped yet).
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

TEST(RunTool, ReadsBothStreamsTogetherWhateverTheToolWritesFirst) {
    // Far more than a pipe holds, on standard error before a word on standard output.
    ToolResult result =
        run_tool("/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; echo out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "out\n");
    EXPECT_EQ(result.err, std::string(300000, 'e'));
}

TEST(RunTool, AToolPastItsTimeIsKilledWithWhatItStarted) {
    // Deaf to SIGALRM, with a child of its own that keeps the output open.
    auto start = std::chrono::steady_clock::now();
    ToolResult result =
        run_tool("/bin/sh", {"-c", "trap '' ALRM; sleep 120 & echo $!; exec sleep 120"}, {}, 1);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, -1);
    EXPECT_NE(result.err.find("killed after 1 s"), std::string::npos) << result.err;
    EXPECT_LT(took, std::chrono::seconds(60));
    pid_t child = static_cast<pid_t>(std::atol(result.out.c_str()));
    ASSERT_GT(child, 0) << result.out;
    for (int i = 0; i < 100 && !gone(child); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone(child)) << "the tool's own child " << child << " still runs";
}

}  // namespace
}  // namespace talvo
