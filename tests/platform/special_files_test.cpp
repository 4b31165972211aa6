// Files that someone else may place where a sync expects one of its own (a folder's lock, a
// log, a handheld's files, the template the archive copies): a FIFO, a directory, a device or
// a symbolic link there is refused at once, naming it, and nothing is written through it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "platform/appended_file.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

// What stands at the name; made by the test in dir at path.
struct Planted {
    const char* what;
    const char* reason;  // how the refusal tells it
    bool needs_root;
    std::function<void(const TempDir& dir, const std::string& path)> make;
};

const std::vector<Planted>& planted() {
    static const std::vector<Planted> list = {
        {"a FIFO nobody opens", "not a regular file (a FIFO)", false,
         [](const TempDir&, const std::string& path) {
             ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
         }},
        {"a directory", "not a regular file (a directory)", false,
         [](const TempDir&, const std::string& path) { fs::create_directory(path); }},
        {"a character device", "not a regular file (a character device)", true,
         [](const TempDir&, const std::string& path) {
             ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
         }},
        {"a symbolic link to a file", "a symbolic link, not followed", false,
         [](const TempDir& dir, const std::string& path) {
             fs::create_symlink(dir.file("outside.txt"), path);
         }},
        {"a dangling symbolic link", "a symbolic link, not followed", false,
         [](const TempDir& dir, const std::string& path) {
             fs::create_symlink(dir.file("nowhere.txt"), path);
         }},
    };
    return list;
}

// One opening of a file at a name that someone else may fill; the failure.
struct Opener {
    const char* what;
    const char* operation;  // what the failure says was done
    std::function<Status(const std::string& path)> open;
};

const std::vector<Opener>& openers() {
    static const std::vector<Opener> list = {
        {"a folder's lock", "open lock",
         [](const std::string& path) {
             FileLock lock;
             return lock.acquire(path, false);
         }},
        {"a handheld's log appended to", "open",
         [](const std::string& path) {
             return append_to_file(path, "line\n", FileAccess::staff_only, false, Links::refuse);
         }},
        {"a handheld's file written whole", "write",
         [](const std::string& path) {
             return write_whole_file(path, "data", 4, FileAccess::usual, true, Links::refuse);
         }},
        {"a file read", "open",
         [](const std::string& path) {
             std::string text;
             return read_regular_file(path, 1024, text);
         }},
    };
    return list;
}

TEST(SpecialFiles, WhatStandsInPlaceOfAFileIsRefusedAtOnceAndNamed) {
    for (const Planted& thing : planted()) {
        if (thing.needs_root && ::geteuid() != 0) {
            continue;
        }
        for (const Opener& opener : openers()) {
            SCOPED_TRACE(testing::Message() << opener.what << " at " << thing.what);
            TempDir dir;
            write_file(dir.file("outside.txt"), "not to be written");
            const std::string path = dir.file("HotSync.log");
            thing.make(dir, path);
            Status status = opener.open(path);
            EXPECT_EQ(status.message(),
                      std::string(opener.operation) + " " + path + ": " + thing.reason);
            EXPECT_EQ(read_file(dir.file("outside.txt")), "not to be written");
            EXPECT_FALSE(fs::exists(dir.file("nowhere.txt")));
        }
    }
}

// A reader at the other end lets the open itself through: the kind of file is still refused.
TEST(SpecialFiles, AFifoWithAReaderIsRefusedAsWell) {
    TempDir dir;
    const std::string fifo = dir.file("HotSync.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());
    for (Links links : {Links::refuse, Links::follow}) {
        Status appended = append_to_file(fifo, "line\n", FileAccess::staff_only, false, links);
        EXPECT_EQ(appended.message(), "open " + fifo + ": not a regular file (a FIFO)");
    }
    char byte = 0;
    EXPECT_LE(::read(reader.get(), &byte, 1), 0) << "nothing was written into the FIFO";
}

// The template the archive copies, and a link to a FIFO where links are followed.
TEST(SpecialFiles, ACopysSourceMustBeARegularFile) {
    TempDir dir;
    const std::string fifo = dir.file("template.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_symlink(fifo, dir.file("current.txt"));
    fs::create_directory(dir.file("folder.txt"));
    struct Case {
        std::string source;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {fifo, "not a regular file (a FIFO)"},
        {dir.file("current.txt"), "not a regular file (a FIFO)"},
        {dir.file("folder.txt"), "not a regular file (a directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string copy = dir.file("app_def_1.txt");
        Status copied = copy_file_no_overwrite(c.source.c_str(), copy.c_str());
        EXPECT_EQ(copied.message(), "open " + c.source + ": " + c.reason);
        EXPECT_FALSE(fs::exists(copy));
        UniqueFile file;
        EXPECT_EQ(open_regular_file(c.source, file, Links::follow).message(),
                  "open " + c.source + ": " + c.reason);
    }
    // Nothing but the planted entries and the copy's absence.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u);
}

// A file read whole may be a pipe given on the command line; a FIFO that nobody writes to
// must not hold the reader.
TEST(SpecialFiles, AFifoThatNobodyWritesToReadsAsEmpty) {
    TempDir dir;
    const std::string fifo = dir.file("chart.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::string text = "left over";
    EXPECT_TRUE(read_whole_file(fifo.c_str(), 1024, text));
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace talvo
