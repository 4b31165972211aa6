// AtomicFile: the target appears whole on commit, or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"
#include "platform/atomic_file.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

std::size_t entries(const TempDir& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++n;
    }
    return n;
}

TEST(AtomicFile, CommitReplacesTheTargetWhole) {
    TempDir dir;
    std::string path = dir.file("record.pat");
    write_file(path, "old content");
    {
        AtomicFile file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.write("new", 3));
        EXPECT_EQ(read_file(path), "old content");  // not visible before commit
        EXPECT_EQ(entries(dir), 2u);
        ASSERT_TRUE(file.commit(true));
    }
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(entries(dir), 1u);
}

TEST(AtomicFile, AnUncommittedFileLeavesNothingBehind) {
    TempDir dir;
    std::string path = dir.file("printout.txt");
    {
        AtomicFile file;
        ASSERT_TRUE(file.open(path));
        file.write("half a chart", 12);
    }
    EXPECT_EQ(entries(dir), 0u);
    AtomicFile discarded;
    ASSERT_TRUE(discarded.open(path));
    discarded.discard();
    EXPECT_FALSE(discarded.commit(false));
    EXPECT_EQ(entries(dir), 0u);
}

TEST(AtomicFile, OpenFailsInAMissingDirectory) {
    TempDir dir;
    AtomicFile file;
    EXPECT_FALSE(file.open(dir.file("no/such/dir/x.txt")));
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(file.commit(false));
}

}  // namespace
}  // namespace talvo
