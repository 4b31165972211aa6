// AtomicFile at a name that holds no regular file: a character device, a FIFO being read and
// a link to either are written in place and stay what they were; a directory, a block device
// and a FIFO nobody reads are refused at once, and nothing is left beside them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "platform/atomic_file.h"
#include "platform/staged_replacement.h"
#include "platform/unique_fd.h"

namespace talvo {
namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

// Writes text to path whole; the failure's errno, 0 when it went through.
int write_whole(const std::string& path, const std::string& text) {
    AtomicFile file;
    if (Status opened = file.open(path); !opened) {
        return opened.error();
    }
    EXPECT_TRUE(file.in_place()) << path;
    if (Status written = file.write(text.data(), text.size()); !written) {
        return written.error();
    }
    return file.commit(true).error();
}

std::vector<std::string> names_in(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t kind_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & S_IFMT;
}

// A null device made by the test (as /dev/null is made): written through, still a device.
TEST(AtomicFileSpecial, ACharacterDeviceIsWrittenThroughAndStaysADevice) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mknod of a character device needs root";
    }
    TempDir dir;
    const std::string null = dir.file("null");
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
    const std::string link = dir.file("out.txt");
    fs::create_symlink(null, link);
    for (const std::string& path : {null, link}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(write_whole(path, "a whole chart\n"), 0);
        EXPECT_EQ(kind_of(null), static_cast<mode_t>(S_IFCHR));
    }
    EXPECT_EQ(kind_of(link), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"null", "out.txt"}));
}

// The standard output of the process, as --out /dev/stdout names it: here a pipe.
TEST(AtomicFileSpecial, DevStdoutIsWrittenThroughToThePipeBehindIt) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    UniqueFd read_end(pipe_fds[0]);
    UniqueFd write_end(pipe_fds[1]);
    const std::string path = "/proc/self/fd/" + std::to_string(write_end.get());
    EXPECT_EQ(write_whole(path, "printout\n"), 0);
    write_end.reset();
    char buffer[64] = {};
    EXPECT_EQ(::read(read_end.get(), buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "printout\n");
}

TEST(AtomicFileSpecial, AFifoIsWrittenWhileReadAndRefusedAtOnceWithoutAReader) {
    TempDir dir;
    const std::string fifo = dir.file("printout.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Nobody reads: refused at once, not waited for.
    EXPECT_EQ(write_whole(fifo, "lost\n"), ENXIO);

    std::string read;
    std::thread reader([&] {
        UniqueFd fd(::open(fifo.c_str(), O_RDONLY | O_CLOEXEC));
        char buffer[256];
        ssize_t n = 0;
        while (fd.valid() && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
            read.append(buffer, static_cast<std::size_t>(n));
        }
    });
    // The reader's open waits for a writer; the writer's needs the reader to be there.
    int error = ENXIO;
    for (int tries = 0; tries < 500 && error == ENXIO; ++tries) {
        error = write_whole(fifo, "the chart\n");
        if (error == ENXIO) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (error != 0) {
        // Let the reader's open return, so the thread ends.
        UniqueFd unblock(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
    }
    reader.join();
    EXPECT_EQ(error, 0) << std::strerror(error);
    EXPECT_EQ(read, "the chart\n");
    EXPECT_EQ(kind_of(fifo), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"printout.txt"});
}

TEST(AtomicFileSpecial, ADirectoryABlockDeviceAndASocketAreRefused) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
        int error;
    };
    const std::vector<Case> cases = {
        {"directory", [](const std::string& p) { return fs::create_directory(p); }, EISDIR},
        {"block device",
         [](const std::string& p) {
             return ::geteuid() == 0 && ::mknod(p.c_str(), S_IFBLK | 0600, ::makedev(7, 200)) == 0;
         },
         ENOTSUP},
        {"socket",
         [](const std::string& p) {
             UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             return fd.valid() &&
                    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         },
         ENXIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string("x-") + c.what[0]);
        if (!c.make(path)) {
            continue;  // a block device needs root
        }
        const mode_t kind = kind_of(path);
        AtomicFile file;
        Status opened = file.open(path);
        EXPECT_EQ(opened.error(), c.error) << opened.message();
        EXPECT_EQ(kind_of(path), kind);
    }
    for (const std::string& name : names_in(dir)) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// Several files replaced together never rename over a FIFO, and leave the folder as it was.
TEST(AtomicFileSpecial, AGroupReplacementRefusesAFifoInThePlaceOfAFile) {
    TempDir dir;
    const std::string fifo = dir.file("MD-fld0-Vsk1.pdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    StagedReplacement staged;
    ASSERT_TRUE(staged.begin(dir.path().string()));
    ASSERT_TRUE(staged.write_file("MD-app0-Vsk1.pdb", "app", 3));
    ASSERT_TRUE(staged.write_file("MD-fld0-Vsk1.pdb", "fld", 3));
    Status status = staged.commit({"MD-app0-Vsk1.pdb", "MD-fld0-Vsk1.pdb"});
    EXPECT_EQ(status.error(), ENOTSUP) << status.message();
    EXPECT_EQ(kind_of(fifo), static_cast<mode_t>(S_IFIFO));
    EXPECT_FALSE(fs::exists(dir.file("MD-app0-Vsk1.pdb")));
}

}  // namespace
}  // namespace talvo
