// AtomicFile: the target appears whole on commit, or not at all; a file written over keeps
// its mode and owner, and a symbolic link is written through to its target.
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

Status write_through(const std::string& path, const std::string& text) {
    AtomicFile file;
    if (!file.open(path)) {
        return Status::from_errno("open", path, errno);
    }
    file.write(text.data(), text.size());
    return file.commit(false);
}

// Sets the process's umask for one test.
class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t old_;
};

// The temporary beside a name of the longest length the folder takes must fit as well.
TEST(AtomicFile, ANameOfTheLongestLengthIsWrittenAndReplaced) {
    TempDir dir;
    std::string path = dir.file(std::string(longest_file_name(dir.path().c_str()), 'n'));
    ASSERT_TRUE(write_through(path, "first"));
    ASSERT_TRUE(write_through(path, "second"));
    EXPECT_EQ(read_file(path), "second");
    EXPECT_EQ(entries(dir), 1u);
}

TEST(AtomicFile, AFileWrittenOverKeepsItsModeANewOneTakesTheUmask) {
    Umask mask(022);
    TempDir dir;
    for (mode_t mode : {0600, 0640, 0664, 0444}) {
        SCOPED_TRACE(mode);
        std::string path = dir.file("printout.txt");
        write_file(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(write_through(path, "new"));
        EXPECT_EQ(read_file(path), "new");
        EXPECT_EQ(mode_of(path), mode);
        fs::remove(path);
    }
    std::string fresh = dir.file("fresh.txt");
    ASSERT_TRUE(write_through(fresh, "x"));
    EXPECT_EQ(mode_of(fresh), 0644u);
}

TEST(AtomicFile, SetIdBitsAreNotCarriedOver) {
    TempDir dir;
    std::string path = dir.file("tool");
    write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
    ASSERT_TRUE(write_through(path, "new"));
    EXPECT_EQ(mode_of(path), 0755u);
}

TEST(AtomicFile, AFileWrittenOverKeepsItsOwnerWhereTheProcessMayGiveIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged process can give a file away";
    }
    TempDir dir;
    std::string path = dir.file("record.pat");
    write_file(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(write_through(path, "new"));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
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
    Umask mask(022);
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
        EXPECT_EQ(mode_of(dir.file(c.written)), c.target_existed ? 0640u : 0644u);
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
        errno = 0;
        EXPECT_FALSE(file.open(dir.file("out.txt")));
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(file.commit(false));
        EXPECT_EQ(entries(dir), c.links.size());
        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.path() / link.first)) << link.first;
        }
    }
}

}  // namespace
}  // namespace talvo
