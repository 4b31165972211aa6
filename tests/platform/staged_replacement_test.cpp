// StagedReplacement and DirectoryLock on real temporary directories: entries swapped in
// whole, the replaced ones and the staging folder gone, nothing changed by a failure (a swap
// refused by the file system is undone), and the lock keeping a commit waiting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/directory_tree.h"
#include "common/test_support.h"
#include "platform/staged_replacement.h"

namespace talvo {
namespace {

using testing_support::directory_tree;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

// Stages folders "a" and "b" (one file each, the given text) and file "c.pdb".
Status stage_set(StagedReplacement& stage, const std::string& dir, const std::string& text) {
    for (Status status : {stage.begin(dir), stage.make_folder("a"), stage.make_folder("b"),
                          stage.write_file("a/0000.rec", text.data(), text.size()),
                          stage.write_file("b/0000.rec", text.data(), text.size()),
                          stage.write_file("c.pdb", text.data(), text.size())}) {
        if (!status) {
            return status;
        }
    }
    return Status::ok();
}

const std::vector<std::string> kNames = {"a", "b", "c.pdb"};

TEST(StagedReplacement, CommitSwapsEveryEntryInWhole) {
    TempDir dir;
    std::string out = dir.file("out");
    {
        StagedReplacement first;
        ASSERT_TRUE(stage_set(first, out, "one"));
        ASSERT_TRUE(first.commit(kNames));
        EXPECT_TRUE(first.staging_path().empty());
    }
    // An old folder's other files go with it, except those picked to carry over.
    write_file(out + "/a/0001.rec", "one");
    write_file(out + "/a/notes.txt", "kept");
    fs::create_directories(out + "/a/sub/deeper");
    write_file(out + "/a/sub/deeper/x", "kept too");
    write_file(out + "/unrelated", "untouched");

    StagedReplacement second;
    ASSERT_TRUE(stage_set(second, out, "two"));
    EXPECT_EQ(read_file(out + "/a/0000.rec"), "one");  // nothing visible before the commit
    Status status = second.commit(
        kNames, [](const std::string& name) { return name.find(".rec") == std::string::npos; });
    ASSERT_TRUE(status) << status.message();

    std::map<std::string, std::string> expected = {
        {"a/", ""},
        {"a/0000.rec", "two"},
        {"a/notes.txt", "kept"},
        {"a/sub/", ""},
        {"a/sub/deeper/", ""},
        {"a/sub/deeper/x", "kept too"},
        {"b/", ""},
        {"b/0000.rec", "two"},
        {"c.pdb", "two"},
        {kDirectoryLockName, ""},
        {"unrelated", "untouched"},
    };
    EXPECT_EQ(directory_tree(out), expected);
}

TEST(StagedReplacement, AnUncommittedReplacementLeavesNothingBehind) {
    TempDir dir;
    write_file(dir.file("c.pdb"), "old");
    {
        StagedReplacement stage;
        ASSERT_TRUE(stage_set(stage, dir.path().string(), "new"));
        EXPECT_TRUE(fs::is_directory(stage.staging_path()));
        EXPECT_EQ(fs::path(stage.staging_path()).filename().string().rfind(kStagingPrefix, 0), 0u);
    }
    EXPECT_EQ(directory_tree(dir.path()), (std::map<std::string, std::string>{{"c.pdb", "old"}}));
}

// An entry in place that is not of the staged kind is refused before anything is swapped,
// also when it is the last of the set.
TEST(StagedReplacement, AnEntryOfTheOtherKindIsRefusedAndNothingChanges) {
    struct Case {
        const char* what;
        void (*prepare)(const std::string& out);
        int error;
    };
    const Case cases[] = {
        {"a file where a folder goes", [](const std::string& out) { write_file(out + "/b", "f"); },
         ENOTDIR},
        {"a folder where a file goes",
         [](const std::string& out) { fs::create_directories(out + "/c.pdb"); }, EISDIR},
        {"a link where a folder goes",
         [](const std::string& out) { fs::create_directory_symlink(out + "/a", out + "/b"); },
         ENOTDIR},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string out = dir.file("out");
        fs::create_directories(out + "/a");
        write_file(out + "/a/0000.rec", "old");
        c.prepare(out);
        std::map<std::string, std::string> before = directory_tree(out);
        std::string staging;
        {
            StagedReplacement stage;
            ASSERT_TRUE(stage_set(stage, out, "new"));
            staging = stage.staging_path();
            Status status = stage.commit(kNames);
            EXPECT_EQ(status.error(), c.error) << c.what << ": " << status.message();
        }
        std::map<std::string, std::string> after = directory_tree(out);
        after.erase(kDirectoryLockName);
        EXPECT_EQ(after, before) << c.what;
        EXPECT_FALSE(fs::exists(staging)) << c.what;
    }
}

// The third swap is refused by the file system (its folder may not be moved by the user who
// commits): the two made before it are undone. Run in a child process as a user without the
// right to move that folder (root gives up its rights for this).
TEST(StagedReplacement, ASwapThatFailsUndoesTheSwapsBeforeIt) {
    TempDir dir;
    std::string out = dir.file("out");
    for (const char* name : {"a", "b"}) {
        fs::create_directories(out + "/" + name);
        write_file(out + "/" + name + "/0000.rec", "old");
    }
    write_file(out + "/c", "old");
    // The last entry is a folder that may not be moved: moving a folder rewrites its "..".
    fs::create_directories(out + "/z");
    write_file(out + "/z/0000.rec", "old");
    for (const std::string& path : {dir.path().string(), out, out + "/a", out + "/b"}) {
        ::chmod(path.c_str(), 0777);
    }
    ::chmod((out + "/c").c_str(), 0666);
    ::chmod((out + "/z").c_str(), 0555);
    std::map<std::string, std::string> before = directory_tree(out);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(100);
        }
        // The replacement ends, and removes its staging folder, before the child exits.
        int outcome = [&] {
            StagedReplacement stage;
            std::string text = "new";
            if (!stage_set(stage, out, text) || !stage.make_folder("z") ||
                !stage.write_file("c", text.data(), text.size())) {
                return 101;
            }
            Status status = stage.commit({"a", "b", "c", "z"});
            return status.error() == EACCES ? 0 : 102;
        }();
        ::_exit(outcome);
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    ::chmod((out + "/z").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(wait_status));
    ASSERT_EQ(WEXITSTATUS(wait_status), 0);
    std::map<std::string, std::string> after = directory_tree(out);
    after.erase(kDirectoryLockName);
    EXPECT_EQ(after, before);
}

TEST(StagedReplacement, FailuresNameThePath) {
    TempDir dir;
    write_file(dir.file("plain"), "a file, not a folder");
    StagedReplacement stage;
    Status status = stage.begin(dir.file("plain"));
    EXPECT_FALSE(status);
    EXPECT_NE(status.message().find(dir.file("plain")), std::string::npos) << status.message();
    // Nothing staged: commit refuses.
    EXPECT_FALSE(stage.commit({"a"}));

    StagedReplacement missing;
    ASSERT_TRUE(missing.begin(dir.file("out")));
    status = missing.commit({"never-staged"});
    EXPECT_EQ(status.error(), ENOENT);
    EXPECT_NE(status.message().find("never-staged"), std::string::npos) << status.message();
}

// A file in place behind a symbolic link: the link stays and its target is replaced, keeping
// the old file's permission bits.
TEST(StagedReplacement, AFileIsReplacedBehindItsLinkWithItsMode) {
    TempDir dir;
    std::string out = dir.file("out");
    fs::create_directories(out + "/real");
    write_file(out + "/real/c.pdb", "old");
    ::chmod((out + "/real/c.pdb").c_str(), 0640);
    fs::create_symlink("real/c.pdb", out + "/c.pdb");
    StagedReplacement stage;
    ASSERT_TRUE(stage_set(stage, out, "new"));
    Status status = stage.commit(kNames);
    ASSERT_TRUE(status) << status.message();
    EXPECT_TRUE(fs::is_symlink(out + "/c.pdb"));
    EXPECT_EQ(read_file(out + "/real/c.pdb"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((out + "/real/c.pdb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The replaced file went with the staging folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(out + "/real"), fs::directory_iterator()), 1);
}

// A commit waits while another holder has the directory's lock.
TEST(DirectoryLock, ACommitWaitsForTheLock) {
    TempDir dir;
    std::string out = dir.path().string();
    DirectoryLock held;
    ASSERT_TRUE(held.acquire(out));
    StagedReplacement stage;
    ASSERT_TRUE(stage_set(stage, out, "new"));
    Status status;
    std::thread committer([&] { status = stage.commit(kNames); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir.file("c.pdb")));  // still waiting
    held.release();
    committer.join();
    EXPECT_TRUE(status) << status.message();
    EXPECT_EQ(read_file(dir.file("c.pdb")), "new");
}

}  // namespace
}  // namespace talvo
