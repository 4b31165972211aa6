// AtomicFile: the target appears whole on commit, or not at all; a file written over keeps
// its mode (capped for the staff only) and its owner (for usual access), and a symbolic link
// is written through to its target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::ScopedUmask;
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

namespace fs = std::filesystem;

int temporaries(const TempDir& dir) {
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        n += entry.path().filename().string().find(".tmp") != std::string::npos ? 1 : 0;
    }
    return n;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

Status write_through(const std::string& path, const std::string& text,
                     FileAccess access = FileAccess::staff_only) {
    return write_whole_file(path, text.data(), text.size(), access, false);
}

// The temporary beside a name of the longest length the folder takes must fit as well.
TEST(AtomicFile, ANameOfTheLongestLengthIsWrittenAndReplaced) {
    TempDir dir;
    std::string path = dir.file(std::string(longest_file_name(dir.path().c_str()), 'n'));
    ASSERT_TRUE(write_through(path, "first"));
    ASSERT_TRUE(write_through(path, "second"));
    EXPECT_EQ(read_file(path), "second");
    EXPECT_EQ(entries(dir), 1u);
}

// What a file gets: the replaced file's bits (or 0666 less the umask), and for the staff only
// never a bit for others, whatever the umask or the replaced file had.
TEST(AtomicFile, AFileGetsTheModeOfTheOneItReplacesCappedForTheStaffOnly) {
    struct Case {
        FileAccess access;
        mode_t umask;
        int old_mode;  // -1: a new file
        mode_t expected;
    };
    const FileAccess usual = FileAccess::usual;
    const FileAccess staff = FileAccess::staff_only;
    const std::vector<Case> cases = {
        {usual, 022, 0600, 0600},  {usual, 022, 0664, 0664},  {usual, 022, 0444, 0444},
        {usual, 022, 06755, 0755}, {usual, 022, -1, 0644},    {usual, 0, -1, 0666},
        {staff, 022, 0600, 0600},  {staff, 022, 0640, 0640},  {staff, 022, 0666, 0660},
        {staff, 022, 0444, 0440},  {staff, 022, 06755, 0640}, {staff, 022, -1, 0640},
        {staff, 0, -1, 0660},      {staff, 077, -1, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "usual " << (c.access == usual) << " umask 0" << std::oct
                                        << c.umask << " old 0" << c.old_mode);
        ScopedUmask mask(c.umask);
        TempDir dir;
        std::string path = dir.file("printout.txt");
        if (c.old_mode >= 0) {
            write_file(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.old_mode)), 0);
        }
        ASSERT_TRUE(write_through(path, "new", c.access));
        EXPECT_EQ(read_file(path), "new");
        EXPECT_EQ(mode_of(path), c.expected);
    }
}

// A file planted by another user: the configuration keeps its owner, a staff-only file never
// becomes another user's; the group goes over either way.
TEST(AtomicFile, OnlyAUsualFileKeepsTheOwnerOfTheFileItReplaces) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged process can give a file away";
    }
    for (FileAccess access : {FileAccess::usual, FileAccess::staff_only}) {
        TempDir dir;
        std::string path = dir.file("record.pat");
        write_file(path, "old");
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        ASSERT_TRUE(write_through(path, "new", access));
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, access == FileAccess::usual ? 65534u : ::geteuid());
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

// Symbolic links at the target: the final target gets the new content, every link stays.
TEST(AtomicFile, ALinkIsWrittenThroughToItsFinalTarget) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link name -> its target
        std::string written;  // the file that must hold the new content
        bool target_existed;
    };
    const std::vector<Case> cases = {
        {"link to a file", {{"out.txt", "real.txt"}}, "real.txt", true},
        {"link to a link", {{"out.txt", "mid.txt"}, {"mid.txt", "real.txt"}}, "real.txt", true},
        {"link into a subfolder", {{"out.txt", "sub/real.txt"}}, "sub/real.txt", true},
        {"link by absolute path", {{"out.txt", "@/sub/real.txt"}}, "sub/real.txt", true},
        {"dangling link", {{"out.txt", "sub/new.txt"}}, "sub/new.txt", false},
    };
    ScopedUmask mask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir.path() / "sub");
        if (c.target_existed) {
            write_file(dir.file(c.written), "old");
            ASSERT_EQ(::chmod(dir.file(c.written).c_str(), 0640), 0);
        }
        for (const auto& [link, target] : c.links) {
            std::string to = target[0] == '@' ? dir.path().string() + target.substr(1) : target;
            fs::create_symlink(to, dir.path() / link);
        }
        AtomicFile file;
        ASSERT_TRUE(file.open(dir.file("out.txt")));
        EXPECT_EQ(file.target(), dir.file(c.written)) << "resolved relative to the link's folder";
        file.write("new", 3);
        ASSERT_TRUE(file.commit(false));
        EXPECT_EQ(read_file(dir.file(c.written)), "new");
        EXPECT_EQ(mode_of(dir.file(c.written)), 0640u);  // kept, or new for the staff only
        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.path() / link.first)) << link.first;
        }
        EXPECT_EQ(read_file(dir.file("out.txt")), "new");
        EXPECT_EQ(temporaries(dir), 0);
    }
}

TEST(AtomicFile, ALinkThatCannotBeWrittenThroughFailsAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;
        int error;
    };
    const std::vector<Case> cases = {
        {"loop of two", {{"out.txt", "back.txt"}, {"back.txt", "out.txt"}}, ELOOP},
        {"link to itself", {{"out.txt", "out.txt"}}, ELOOP},
        {"dangling into a missing folder", {{"out.txt", "nowhere/x.txt"}}, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [link, target] : c.links) {
            fs::create_symlink(target, dir.path() / link);
        }
        AtomicFile file;
        EXPECT_EQ(file.open(dir.file("out.txt")).error(), c.error);
        EXPECT_FALSE(file.commit(false));
        EXPECT_EQ(entries(dir), c.links.size());
        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.path() / link.first)) << link.first;
        }
    }
}

}  // namespace
}  // namespace talvo
