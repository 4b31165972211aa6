// A --trace file that cannot be opened stops the tool before it does anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// Gives the tool trace paths that cannot be opened and expects status 1, one exact message and no
// standard output. One path lies in a directory that does not exist, the other is itself a
// directory, so the system's reason differs between them.
TEST(TraceFile, ThatCannotBeOpenedIsAFailure) {
    TempDir dir;
    write_file(dir.file("t.txt"), "VKTIMESTAMP = 931234567\nBEGIN CCCAT = Chest\n");
    const std::string missing = dir.file("missing/trace.txt");
    const std::string folder = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The print case names a record that was never written. The complaint is still about the trace
    // file, so that file is opened before the record is read.
    const Case cases[] = {
        {{"compile", dir.file("t.txt"), "--trace", missing},
         "talvo: cannot open trace file " + missing + ": No such file or directory\n"},
        {{"compile", dir.file("t.txt"), "--trace", folder},
         "talvo: cannot open trace file " + folder + ": Is a directory\n"},
        {{"print", dir.file("p.pat"), "--out", dir.file("out.txt"), "--trace", missing},
         "talvo: cannot open trace file " + missing + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        ToolResult result = run_tool(TALVO_CLI, c.args, {"TALVO_INSTALL_DIR=/nonexistent/talvo/"});
        EXPECT_EQ(result.status, 1) << result.err;
        // An exact match, so nothing else may be reported beside the trace file.
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace talvo
