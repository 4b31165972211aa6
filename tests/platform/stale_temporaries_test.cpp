// remove_stale_temporaries: what a killed writer left goes, what a live writer holds stays,
// and nothing that only looks like a temporary is touched.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/test_support.h"
#include "platform/atomic_file.h"
#include "platform/staged_replacement.h"
#include "platform/stale_temporaries.h"

namespace talvo {
namespace {

using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

std::set<std::string> names_in(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    names.erase(kDirectoryLockName);
    return names;
}

// Ends the process at once, as a sync killed halfway ends: no destructor runs.
[[noreturn]] void die() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
}

// Runs writer, which must end in die(), in a child process.
template <typename Writer>
void run_and_kill(Writer&& writer) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        writer();
        die();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(StaleTemporaries, WhatKilledWritersLeftIsRemovedWhatLiveOnesHoldStays) {
    TempDir dir;
    const std::string record = dir.file("DOE JOHN.pat");
    run_and_kill([&] {
        AtomicFile file;
        if (file.open(record)) {
            file.write("patient data", 12);
            std::fflush(file.stream());
        }
        die();
    });
    run_and_kill([&] {
        StagedReplacement stage;
        if (stage.begin(dir.path().string())) {
            stage.write_file("c.pdb", "x", 1);
        }
        die();
    });
    std::set<std::string> left = names_in(dir);
    ASSERT_EQ(left.size(), 2u);  // the killed runs' temporary file and staging folder

    // Live writers of both kinds, in this process: theirs must survive the cleaning.
    AtomicFile live_file;
    ASSERT_TRUE(live_file.open(dir.file("SMITH ANN.pat")));
    StagedReplacement live_stage;
    ASSERT_TRUE(live_stage.begin(dir.path().string()));
    std::set<std::string> live = names_in(dir);
    for (const std::string& name : left) {
        live.erase(name);
    }
    ASSERT_EQ(live.size(), 2u);

    // Names that only look like temporaries, and kinds that do not match their name.
    const std::set<std::string> bystanders = {"notes.tmp",   "a.tmpABC",        "a.tmpABCDEFG",
                                              "a.tmp-x_yz1", ".talvo-staging-", "DOE JOHN.txt"};
    for (const std::string& name : bystanders) {
        write_file(dir.file(name), "keep");
    }
    fs::create_directory(dir.path() / "folder.tmpAbC123");
    write_file(dir.file(".talvo-staging-fIlE12"), "a file, not a staging folder");
    fs::create_symlink(dir.file("DOE JOHN.txt"), dir.path() / "link.tmpLiNk12");

    ASSERT_TRUE(remove_stale_temporaries(dir.path().string()));
    std::set<std::string> expected = bystanders;
    expected.insert(live.begin(), live.end());
    expected.insert({"folder.tmpAbC123", ".talvo-staging-fIlE12", "link.tmpLiNk12"});
    EXPECT_EQ(names_in(dir), expected);

    // The live writers finish as if nothing happened.
    ASSERT_TRUE(live_file.write("x", 1));
    EXPECT_TRUE(live_file.commit(false));
    EXPECT_TRUE(live_stage.write_file("c.pdb", "y", 1));
    EXPECT_TRUE(live_stage.commit({"c.pdb"}));
    EXPECT_TRUE(fs::exists(dir.file("SMITH ANN.pat")));
    EXPECT_TRUE(fs::exists(dir.file("c.pdb")));
}

// A commit cleans its directory under the lock it takes anyway.
TEST(StaleTemporaries, AStagedCommitRemovesWhatKilledRunsLeft) {
    TempDir dir;
    run_and_kill([&] {
        AtomicFile file;
        if (file.open(dir.file("MD-pat0-Vsk1.pdb"))) {
            std::fflush(file.stream());
        }
        die();
    });
    ASSERT_EQ(names_in(dir).size(), 1u);
    StagedReplacement stage;
    ASSERT_TRUE(stage.begin(dir.path().string()));
    ASSERT_TRUE(stage.write_file("c.pdb", "x", 1));
    ASSERT_TRUE(stage.commit({"c.pdb"}));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"c.pdb"});
}

TEST(StaleTemporaries, AMissingFolderIsNoFailure) {
    TempDir dir;
    EXPECT_TRUE(remove_stale_temporaries(dir.file("none")));
    EXPECT_FALSE(fs::exists(dir.file("none")));
}

}  // namespace
}  // namespace talvo
