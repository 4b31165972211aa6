/*
 * Searches directories and reads, copies and removes files through POSIX calls, giving most
 * failures back as a Status built from errno. The readers and the copy share a pattern: open
 * without blocking, inspect the open descriptor with fstat, then loop until end of file. Judging
 * the descriptor rather than the path means that the file checked is the file read. A copy is
 * filled through write_all under a temporary name and published by link(). DirectorySearch keeps
 * its stream and name pattern between calls, so first() has to succeed before next() can yield
 * entries.
 */
#include "platform/file_functions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/file_kind.h"
#include "platform/replaced_file.h"
#include "platform/stale_temporaries.h"
#include "platform/temporary_file.h"
#include "platform/unique_fd.h"

namespace talvo {
namespace {

// The cast matters: tolower is undefined for negative values other than EOF, which a plain char
// above 127 can be.
int fold(char c) {
    return std::tolower(static_cast<unsigned char>(c));
}

// Copies from the current offset of one descriptor to that of the other until read returns 0;
// source and temp serve the error messages.
Status copy_contents(int from, const char* source, int to, const std::string& temp) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) {
            return Status::ok();
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Status::from_errno("read", source, errno);
        }
        if (Status written = write_all(to, buffer, static_cast<std::size_t>(n), temp); !written) {
            return written;
        }
    }
}

// Makes a new directory entry durable.
void sync_directory_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    // "/d/a" gives "/d", "/a" gives "/", and "a" gives ".". Failures here are not reported, since
    // the entry itself already exists.
    std::string dir = slash == nullptr ? "." : (slash == path ? "/" : std::string(path, slash));
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

}  // namespace

Status write_all(int fd, const void* data, std::size_t count, const std::string& path) {
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        // write may take less than asked: with count 10 and a result of 4, the next round starts 4
        // bytes further on with 6 left. A count of 0 returns ok without a call.
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Status::from_errno("write", path, errno);
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return Status::ok();
}

bool regular_file_exists(const char* path) {
    struct stat st;
    // Null and empty paths are turned away before stat sees them. Any stat failure also reads as
    // "no such file", not just a missing one.
    return path != nullptr && path[0] != '\0' && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

Status query_file_size(const char* path, std::uint64_t& size) {
    struct stat st;
    // A null path is reported with the same ENOENT that stat gives for an empty one; size is left
    // untouched on failure.
    if (path == nullptr || path[0] == '\0') {
        return Status::from_errno("stat", "", ENOENT);
    }
    if (::stat(path, &st) != 0) {
        return Status::from_errno("stat", path, errno);
    }
    size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    return Status::ok();
}

bool wildcard_match(const char* pattern, const char* name) {
    // Greedy match that backtracks to the last '*' seen.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            // Remembers the star and lets it stand for nothing at first; resume marks where the
            // text after the star was first tried.
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' && (*pattern == '?' || fold(*pattern) == fold(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            // On a mismatch the last star swallows one more character and the rest is retried. For
            // "*ab" against "aab", 'b' fails on the second 'a', so matching restarts there and
            // succeeds. Earlier stars need no revisiting.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern must match nothing: "a*" accepts "a",
    // while "a?" does not.
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

bool has_wildcards(const char* text) {
    return text != nullptr && std::strpbrk(text, "*?") != nullptr;
}

void DirectorySearch::close() {
    dir_.reset();
    name_pattern_.clear();
}

// Owns the DIR stream, so that closedir runs once, from the destructor; copying is deleted because
// two owners would close it twice.
struct DirectorySearch::OpenDirectory {
    explicit OpenDirectory(DIR* d) : dir(d) {}
    ~OpenDirectory() { ::closedir(dir); }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;
    DIR* dir;
};

// Defined after OpenDirectory is complete, since deleting an incomplete type would not run its
// destructor and the stream would stay open.
void DirectorySearch::DirCloser::operator()(OpenDirectory* dir) const noexcept {
    delete dir;
}

Status DirectorySearch::first(const char* pattern, DirectoryEntry& entry) {
    close();
    if (pattern == nullptr) {
        return Status::from_errno("search", "", EINVAL);
    }
    const char* slash = std::strrchr(pattern, '/');
    std::string directory;
    if (slash == nullptr) {
        directory = ".";
        name_pattern_ = pattern;
    } else {
        // "logs/a*" splits into "logs" and "a*"; "/a*" keeps "/" as the directory instead of an
        // empty string. Wildcards are honoured in the last component alone.
        directory = (slash == pattern) ? "/" : std::string(pattern, slash);
        name_pattern_ = slash + 1;
    }
    // A pattern ending in '/' names no entries, so it is refused before a directory is opened.
    if (name_pattern_.empty()) {
        return Status::from_errno("search", pattern, EINVAL);
    }
    if (DIR* opened = ::opendir(directory.c_str())) {
        dir_.reset(new OpenDirectory(opened));
    }
    if (!dir_) {
        // errno is saved first because later calls may change it.
        int error = errno;
        name_pattern_.clear();
        return Status::from_errno("search", pattern, error);
    }
    // When nothing matches, next() has already closed the search, so ENOENT leaves no stream open.
    return next(entry) ? Status::ok() : Status::from_errno("search", pattern, ENOENT);
}

bool DirectorySearch::next(DirectoryEntry& entry) {
    if (!dir_) {
        return false;
    }
    while (const dirent* found = ::readdir(dir_->dir)) {
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            !wildcard_match(name_pattern_.c_str(), name)) {
            continue;
        }
        struct stat st;
        int dir_fd = ::dirfd(dir_->dir);
        // The first call follows a symbolic link, so the entry describes its target. If that
        // fails, as for a dangling link, the second describes the link itself, which keeps it in
        // the results.
        if (::fstatat(dir_fd, name, &st, 0) != 0 &&
            ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // removed since the directory was read
        }
        // The name is copied because the dirent's storage may be reused by the next readdir.
        entry.name = name;
        entry.is_directory = S_ISDIR(st.st_mode);
        entry.size = entry.is_directory ? 0 : static_cast<std::uint64_t>(st.st_size);
        return true;
    }
    close();
    return false;
}

Status copy_file_no_overwrite(const char* source, const char* destination, FileAccess access) {
    if (source == nullptr || destination == nullptr || destination[0] == '\0') {
        return Status::from_errno("copy", destination != nullptr ? destination : "", EINVAL);
    }
    const std::string what = std::string(source) + " -> " + destination;
    // An early answer that spares the copying; link() below is what enforces the rule. access
    // follows links, so a dangling link at destination passes here and is refused there.
    if (::access(destination, F_OK) == 0) {
        return Status::from_errno("copy", what, EEXIST);
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; fstat then rejects it by
    // type.
    UniqueFd from(::open(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (from.get() < 0) {
        return open_failure("open", source, errno, Links::follow);
    }
    if (::fstat(from.get(), &st) != 0) {
        return Status::from_errno("open", source, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return not_a_regular_file("open", source, st.st_mode);
    }
    // The temporary shares destination's directory because link() cannot cross file systems.
    std::string temp = std::string(destination) + ".tmpXXXXXX";
    UniqueFd to;
    if (Status made = create_temporary_file(temp, create_mode(access), to); !made) {
        return made;
    }
    // Held until the temporary is gone, so no cleaner takes it for a dead run's.
    UniqueFd lock(::dup(to.get()));
    // From here on, steps run only while status is ok, and failures fall through to the close and
    // unlink below instead of returning early.
    Status status =
        lock.valid() ? claim_temporary(to.get(), temp) : Status::from_errno("dup", temp, errno);
    if (status && access == FileAccess::staff_only) {
        settle_staff_only_mode(to.get(), directory_of(destination));
    }
    if (status) {
        status = copy_contents(from.get(), source, to.get(), temp);
    }
    // The data must reach the disk before the name is linked, or a crash could leave destination
    // present but incomplete.
    if (status && ::fsync(to.get()) != 0) {
        status = Status::from_errno("fsync", temp, errno);
    }
    // Closing can report a late write error, so it is checked before linking; an earlier failure
    // keeps its own message.
    if (Status closed = to.close(temp); !closed && status) {
        status = closed;
    }
    // link() refuses an existing name, so a file made meanwhile is never overwritten.
    if (status && ::link(temp.c_str(), destination) != 0) {
        status = Status::from_errno("copy", what, errno);
    }
    ::unlink(temp.c_str());
    if (status) {
        sync_directory_of(destination);
    }
    return status;
}

Status open_regular_file(const std::string& path, UniqueFile& out, Links links) {
    out.reset();
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::refuse) {
        flags |= O_NOFOLLOW;
    }
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.valid()) {
        return open_failure("open", path, errno, links);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return Status::from_errno("open", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return not_a_regular_file("open", path, st.st_mode);
    }
    // fd keeps ownership until fdopen has succeeded, so a failure here still closes the descriptor
    // on return.
    out.reset(::fdopen(fd.get(), "rb"));
    if (!out) {
        return Status::from_errno("open", path, errno);
    }
    fd.release();  // the stream owns it now
    return Status::ok();
}

Status read_regular_file(const std::string& path, std::size_t limit, std::string& out,
                         Links links) {
    out.clear();
    UniqueFile file;
    if (Status opened = open_regular_file(path, file, links); !opened) {
        return opened;
    }
    char chunk[16384];
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        // Room for one byte past the limit is what reveals a file that is too large. With limit
        // 20000, the first chunk leaves room 3616; a second full chunk adds 3617 bytes, making
        // 20001, and EFBIG follows.
        std::size_t room = limit - std::min(limit, out.size());
        out.append(chunk, std::min(got, room + 1));
        if (out.size() > limit) {
            return Status::from_errno("read", path, EFBIG);
        }
        // fread returns short only at end of file or on an error, and ferror tells the two apart.
        if (got < sizeof chunk) {
            return std::ferror(file.get()) != 0 ? Status::from_errno("read", path, errno)
                                                : Status::ok();
        }
    }
}

std::size_t longest_file_name(const char* directory) {
    const char* dir = directory == nullptr || directory[0] == '\0' ? "." : directory;
    // pathconf gives -1 both on failure and when there is no fixed limit; either way the usual
    // length is used.
    long limit = ::pathconf(dir, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : kUsualLongestFileName;
}

Status remove_file(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return Status::from_errno("remove", "", ENOENT);
    }
    return ::unlink(path) == 0 ? Status::ok() : Status::from_errno("remove", path, errno);
}

Status read_whole_file(const char* path, std::size_t limit, std::string& out) {
    out.clear();
    // Opened without waiting for a writer: a FIFO that nobody writes then reads as empty at
    // once, while a pipe that has its writer is read as usual.
    UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        return Status::from_errno("open", path, errno);
    }
    int flags = ::fcntl(fd.get(), F_GETFL);
    // Blocking is restored once the open is done, so that reading a pipe waits for its writer
    // instead of failing with EAGAIN.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return Status::from_errno("open", path, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return Status::from_errno("read", path, EISDIR);
    }
    char chunk[16384];
    while (true) {
        ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Status::from_errno("read", path, errno);
        }
        if (got == 0) {
            return Status::ok();
        }
        // With limit 5 and a read of 100 bytes, room is 5, six bytes are appended and the size
        // check fails the call.
        std::size_t room = limit - std::min(limit, out.size());
        out.append(chunk, std::min(static_cast<std::size_t>(got), room + 1));
        if (out.size() > limit) {
            return Status::from_errno("read", path, EFBIG);
        }
    }
}

}  // namespace talvo
