// Where patient data may go: symbolic links followed only as the protected-symlinks rule
// allows (for the atomic file and for appended logs alike), logs and copies made for the staff
// only, and FIFOs refused at once instead of holding the writer or reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "platform/appended_file.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::ScopedUmask;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1;

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A link planted in a shared folder: followed only when the rule lets it, by either writer.
TEST(FileSafety, ALinkInASharedStickyFolderIsFollowedOnlyWhereTheRuleAllows) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs to give links and folders to other users";
    }
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"another's link in a sticky shared folder", 01777, kDaemon, kNobody, false},
        {"the caller's own link there", 01777, kDaemon, 0, true},
        {"the folder owner's link there", 01777, kNobody, kNobody, true},
        {"another's link in a shared folder without the sticky bit", 0777, kDaemon, kNobody, true},
        {"another's link in a sticky folder only its owner writes", 01755, kDaemon, kNobody, true},
    };
    for (const Case& c : cases) {
        for (bool append : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (append ? ", appended" : ", atomic"));
            TempDir dir;
            std::string shared = dir.file("shared");
            fs::create_directory(shared);
            std::string outside = dir.file("outside.txt");
            write_file(outside, "untouched");
            std::string link = shared + "/printout.txt";
            fs::create_symlink(outside, link);
            ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
            ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);

            int error = 0;
            if (append) {
                error = append_to_file(link, "line\n", FileAccess::staff_only).error();
            } else {
                error = write_whole_file(link, "chart", 5, FileAccess::staff_only, false).error();
            }
            EXPECT_EQ(error, c.followed ? 0 : EACCES);
            EXPECT_EQ(read_file(outside) == "untouched", !c.followed);
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
}

TEST(FileSafety, AnAppendedLogIsForTheStaffOnlyAndTruncatedOnRequest) {
    ScopedUmask mask(0);
    TempDir dir;
    std::string log = dir.file("trace.log");
    ASSERT_TRUE(append_to_file(log, "one\n", FileAccess::staff_only));
    ASSERT_TRUE(append_to_file(log, "two\n", FileAccess::staff_only));
    EXPECT_EQ(read_file(log), "one\ntwo\n");
    EXPECT_EQ(mode_of(log), 0660u);
    // An old log readable by everyone is closed to others once written to.
    ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
    ASSERT_TRUE(append_to_file(log, "", FileAccess::staff_only, true));
    EXPECT_EQ(read_file(log), "");
    EXPECT_EQ(mode_of(log), 0640u);
    std::string usual = dir.file("usual.log");
    ASSERT_TRUE(append_to_file(usual, "x", FileAccess::usual));
    EXPECT_EQ(mode_of(usual), 0666u);
}

// The installed trace log and record journal lie in set-group-id folders of the staff's
// group; whoever of the staff made the file first, the others must be able to append to it.
TEST(FileSafety, ALogInASetGroupIdFolderIsWritableByTheGroup) {
    ScopedUmask mask(022);
    TempDir dir;
    fs::create_directory(dir.path() / "shared");
    const std::string shared = (dir.path() / "shared").string();
    ASSERT_EQ(::chmod(shared.c_str(), 02770), 0);
    struct Case {
        std::string log;
        unsigned mode;
    } cases[] = {{shared + "/trace.txt", 0660u}, {dir.file("own.txt"), 0640u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        ASSERT_TRUE(append_to_file(c.log, "line\n", FileAccess::staff_only));
        EXPECT_EQ(mode_of(c.log), c.mode);
    }
}

// Each would block for ever on a FIFO nobody opens from the other end.
TEST(FileSafety, AFifoIsRefusedAtOnceByTheLogAndTheRegularFileReader) {
    TempDir dir;
    std::string fifo = dir.file("MD-pat0-Vsk1.pdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Status appended = append_to_file(fifo, "line\n", FileAccess::staff_only);
    EXPECT_FALSE(appended);
    EXPECT_NE(appended.message().find(fifo), std::string::npos) << appended.message();
    UniqueFile file;
    Status opened = open_regular_file(fifo, file);
    EXPECT_EQ(opened.error(), EINVAL);
    EXPECT_FALSE(file);

    // A link is not followed by the reader, even to a regular file.
    std::string real = dir.file("real.pdb");
    write_file(real, "data");
    fs::create_symlink(real, dir.path() / "link.pdb");
    EXPECT_EQ(open_regular_file(dir.file("link.pdb"), file).error(), ELOOP);
    ASSERT_TRUE(open_regular_file(real, file));
    EXPECT_TRUE(file);
}

TEST(FileSafety, AnArchivedCopyIsForTheStaffOnly) {
    ScopedUmask mask(0);
    TempDir dir;
    std::string source = dir.file("template.txt");
    write_file(source, "template");
    ASSERT_EQ(::chmod(source.c_str(), 0666), 0);
    std::string copy = dir.file("app_def_1.txt");
    ASSERT_TRUE(copy_file_no_overwrite(source.c_str(), copy.c_str()));
    EXPECT_EQ(read_file(copy), "template");
    EXPECT_EQ(mode_of(copy), 0660u);
    std::string usual = dir.file("usual.txt");
    ASSERT_TRUE(copy_file_no_overwrite(source.c_str(), usual.c_str(), FileAccess::usual));
    EXPECT_EQ(mode_of(usual), 0666u);
}

}  // namespace
}  // namespace talvo
