// The bits of the files the system makes for the staff (records, printouts, PDFs, logs, the
// archive, a folder's lock) in a set-group-id folder shared by a group and in a folder of
// one's own, whatever the umask of whoever made them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "platform/appended_file.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"
#include "platform/file_lock.h"

namespace talvo {
namespace {

using testing_support::ScopedUmask;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

// Looks at the name itself, not through a link, and keeps the set-id and sticky bits, so a stray
// one fails the comparison. If lstat fails, the zeroed st makes the result 0 on top of the
// recorded failure.
mode_t bits_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// One way a staff-only file comes to be in a folder; gives the file's path.
struct Maker {
    const char* what;
    std::function<std::string(const std::string& folder)> make;
};

// The makers use fixed file names, so each run needs a fresh folder.
const std::vector<Maker>& makers() {
    static const std::vector<Maker> list = {
        {"a record written whole",
         [](const std::string& folder) {
             std::string path = folder + "/DOE JOHN.pat";
             // EXPECT rather than ASSERT, here and in the other makers: a fatal assertion returns
             // without a value, which a lambda returning a string cannot do.
             EXPECT_TRUE(write_whole_file(path, "bytes", 5, FileAccess::staff_only, true));
             return path;
         }},
        {"a log appended to",
         [](const std::string& folder) {
             std::string path = folder + "/.talvo-journal";
             EXPECT_TRUE(append_to_file(path, "line\n", FileAccess::staff_only));
             return path;
         }},
        {"an archived copy",
         [](const std::string& folder) {
             // The source lies beside the folder, not in it, so the copy is the only file made
             // there.
             std::string source = folder + "/../template.txt";
             write_file(source, "template");
             std::string path = folder + "/app_def_1.txt";
             EXPECT_TRUE(copy_file_no_overwrite(source.c_str(), path.c_str()));
             return path;
         }},
        {"the folder's lock",
         [](const std::string& folder) {
             // The lock is released when the lambda returns; its file has to stay behind for the
             // caller to read the bits.
             DirectoryLock lock;
             EXPECT_TRUE(lock.acquire(folder));
             return folder + "/" + kDirectoryLockName;
         }},
    };
    return list;
}

TEST(SharedFolder, WhatIsMadeInASetGroupIdFolderIsTheGroupsWhateverTheUmask) {
    struct Case {
        const char* folder;
        mode_t folder_mode;
        unsigned umask;
        mode_t file_bits;  // what a staff-only file gets
        mode_t lock_bits;  // what the lock gets
    };
    // In a set-group-id folder the umask plays no part: even 077 leaves 0660. Elsewhere a
    // staff-only file gets 0660 less the umask, so 022 gives 0640 and 077 gives 0600, while the
    // lock stays at 0600 throughout. Others get no access in any row, even with a umask of 0.
    const std::vector<Case> cases = {
        {"set-group-id", 02770, 077, 0660, 0660},
        {"set-group-id", 02770, 022, 0660, 0660},
        {"set-group-id, open to all", 02777, 0, 0660, 0660},
        {"the user's own", 0700, 077, 0600, 0600},
        {"the user's own", 0755, 022, 0640, 0600},
        {"the user's own", 0777, 0, 0660, 0600},
    };
    for (const Case& c : cases) {
        for (const Maker& maker : makers()) {
            SCOPED_TRACE(testing::Message() << maker.what << " in a folder " << c.folder
                                            << ", umask 0" << std::oct << c.umask);
            // A new directory for each pair, so that every maker creates its file instead of
            // finding an earlier one.
            TempDir dir;
            const std::string folder = dir.file("records");
            fs::create_directory(folder);
            // The mode is set by chmod, which ignores the umask, and before the case's umask takes
            // effect; the folder's bits are thus exactly those of the table.
            ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
            ScopedUmask mask(c.umask);
            const std::string path = maker.make(folder);
            const bool lock = path.ends_with(kDirectoryLockName);
            EXPECT_EQ(bits_of(path), lock ? c.lock_bits : c.file_bits);
        }
    }
}

// Files an older version made: a record of one member's 077 umask that the group could not
// read, a lock any local user could open and hold.
TEST(SharedFolder, AnOldFileOfOursIsSettledWhenWrittenOrTaken) {
    struct Case {
        const char* what;
        mode_t folder_mode;
        const char* name;
        mode_t old_bits;
        mode_t new_bits;
    };
    // The expected bits are those the test above gives a new file under umask 022, so an existing
    // file ends up like a fresh one whether its old bits were too wide (0644 to 0640) or too
    // narrow (0600 to 0660).
    const std::vector<Case> cases = {
        {"a lock open to all, in a folder of one's own", 0755, kDirectoryLockName, 0644, 0600},
        {"a lock open to the group, in a folder of one's own", 0750, kDirectoryLockName, 0640,
         0600},
        {"a lock open to all, in a shared folder", 02770, kDirectoryLockName, 0644, 0660},
        {"a lock of one's own, in a shared folder", 02770, kDirectoryLockName, 0600, 0660},
        {"a record of a 077 umask, in a shared folder", 02770, "DOE JOHN.pat", 0600, 0660},
        {"a record open to all, in a folder of one's own", 0755, "DOE JOHN.pat", 0644, 0640},
        {"a log of a 077 umask, in a shared folder", 02770, ".talvo-journal", 0600, 0660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedUmask mask(022);
        TempDir dir;
        const std::string folder = dir.file("records");
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const std::string path = folder + "/" + c.name;
        write_file(path, "");
        // The old bits are set explicitly, since those write_file leaves need not match the case.
        ASSERT_EQ(::chmod(path.c_str(), c.old_bits), 0);
        // The name decides which call meets the old file: the lock is taken, a .pat record is
        // written whole, and the remaining name, the log, is appended to. A new case with another
        // name would fall to the append.
        if (std::string(c.name) == kDirectoryLockName) {
            DirectoryLock lock;
            ASSERT_TRUE(lock.acquire(folder));
        } else if (std::string(c.name).ends_with(".pat")) {
            ASSERT_TRUE(write_whole_file(path, "bytes", 5, FileAccess::staff_only, true));
        } else {
            ASSERT_TRUE(append_to_file(path, "line\n", FileAccess::staff_only));
        }
        EXPECT_EQ(bits_of(path), c.new_bits);
    }
}

// Another user's file is not the caller's to change; as root, plant one.
TEST(SharedFolder, AnotherUsersLockIsLeftAsItIs) {
    // Giving a file to another user takes root's rights, so the test is skipped for anyone else.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a lock file of another user";
    }
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    const std::string folder = dir.file("records");
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    const std::string path = folder + "/" + kDirectoryLockName;
    write_file(path, "");
    ASSERT_EQ(::chown(path.c_str(), kNobody, ::getegid()), 0);
    // 0640 differs from the 0660 that a lock of the caller's own would be settled to in this
    // folder, so a change would show.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    DirectoryLock lock;
    // Taking the lock must still succeed. Root could change the bits of any file here, so finding
    // them unchanged shows that the owner was respected, not that a chmod was refused.
    ASSERT_TRUE(lock.acquire(folder));
    EXPECT_EQ(bits_of(path), 0640u);
}

}  // namespace
}  // namespace talvo
