// Undoing swaps: one that cannot be undone is told, and does not stop the others.
#include "platform/entry_swap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(EntrySwap, AnUndoThatFailsIsToldAndTheOthersAreStillPutBack) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("staging"));
    std::vector<EntrySwap> swaps;
    for (const char* name : {"a.pdb", "b.pdb"}) {
        write_file(dir.file(name), std::string("old ") + name);
        write_file(dir.file("staging/") + name, std::string("new ") + name);
        // The entry goes into the vector before swap_in runs on it, because swap_in records in the
        // swap how it was done and undo_swaps later reads that same entry.
        swaps.push_back(EntrySwap{dir.file("staging/") + name, dir.file(name), {}, {}});
        // Starts true so that the check below proves swap_in itself wrote false.
        bool stranded = true;
        ASSERT_TRUE(swap_in(swaps.back(), true, stranded));
        EXPECT_FALSE(stranded);
    }
    EXPECT_EQ(read_file(dir.file("b.pdb")), "new b.pdb");

    // What b.pdb held is gone from the staging folder: its swap cannot be undone.
    std::filesystem::remove(dir.file("staging/b.pdb"));
    Status undone = undo_swaps(swaps, swaps.size());
    EXPECT_EQ(undone.error(), ENOENT);
    // The message has to name the target path, as the error number alone would not tell which of
    // the two swaps failed.
    EXPECT_NE(undone.message().find(dir.file("b.pdb")), std::string::npos) << undone.message();
    EXPECT_EQ(read_file(dir.file("a.pdb")), "old a.pdb");
    // Undoing puts the new content back under its staged name as well, so neither version is lost.
    EXPECT_EQ(read_file(dir.file("staging/a.pdb")), "new a.pdb");
}

TEST(EntrySwap, ANewNameIsRenamedAndUndoneByRenamingBack) {
    TempDir dir;
    write_file(dir.file("staged"), "new");
    // Preset to exchanged, so finding renamed afterwards shows that swap_in set it. The flag
    // passed below is false because no target exists yet.
    EntrySwap swap{dir.file("staged"), dir.file("target"), EntrySwap::How::exchanged, {}};
    bool stranded = true;
    ASSERT_TRUE(swap_in(swap, false, stranded));
    EXPECT_EQ(swap.how, EntrySwap::How::renamed);
    EXPECT_EQ(read_file(dir.file("target")), "new");
    ASSERT_TRUE(undo_swap(swap));
    // With nothing to put back, undoing has to leave the target name free again.
    EXPECT_FALSE(std::filesystem::exists(dir.file("target")));
    EXPECT_EQ(read_file(dir.file("staged")), "new");
}

}  // namespace
}  // namespace talvo
