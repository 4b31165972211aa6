// A trace that loses lines keeps the first failure for whoever must tell it, once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

TEST(TraceFailure, TheFirstLostLineIsKeptUntilTakenAndAWorkingTraceHasNone) {
    TempDir dir;
    const std::string fifo = dir.file("trace.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(trace_start(fifo.c_str()));
    trace_line("lost");
    EXPECT_EQ(trace_failure().message(), "open " + fifo + ": not a regular file (a FIFO)");
    EXPECT_EQ(take_trace_failure().message(), "open " + fifo + ": not a regular file (a FIFO)");
    EXPECT_TRUE(trace_failure());
    trace_line("lost again");
    EXPECT_FALSE(trace_failure());

    // The file is put right: the next start begins afresh.
    std::filesystem::remove(fifo);
    ASSERT_TRUE(trace_start(fifo.c_str()));
    trace_line("kept");
    EXPECT_TRUE(trace_failure());
    EXPECT_EQ(read_file(fifo), "kept\n");
}

}  // namespace
}  // namespace talvo
