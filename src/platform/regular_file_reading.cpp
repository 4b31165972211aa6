/*
 * Opens and reads files only after their type has been checked, so that a FIFO or device cannot
 * block the caller. The opener here follows symbolic links and checks the type twice, by name
 * before the open and on the descriptor after it. The reader gets its stream from
 * open_regular_file instead and collects it in chunks up to a limit.
 */
#include "platform/regular_file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/file_functions.h"
#include "platform/unique_fd.h"

namespace talvo {
namespace {

// What the file is, for a refusal; nullptr for a regular file.
const char* not_regular_kind(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO, not a regular file";
    }
    if (S_ISCHR(mode)) {
        return "a character device, not a regular file";
    }
    if (S_ISBLK(mode)) {
        return "a block device, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "a socket, not a regular file";
    }
    return "not a regular file";
}

// The refusal of a file of this mode, or success for a regular file.
Status refuse_unless_regular(const std::string& path, mode_t mode) {
    // Directories are handled apart from the other kinds because they have an errno value of their
    // own.
    if (S_ISDIR(mode)) {
        return Status::from_errno("open", path, EISDIR);
    }
    if (const char* kind = not_regular_kind(mode)) {
        return Status::with_reason("open", path, kind, EINVAL);
    }
    return Status::ok();
}

}  // namespace

Status open_regular_file_for_reading(const std::string& path, UniqueFile& out) {
    out.reset();
    if (path.empty()) {
        return Status::from_errno("open", path, ENOENT);
    }
    // Looked at first, so that no device is ever opened (an open can act on one).
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        return Status::from_errno("open", path, errno);
    }
    if (Status refused = refuse_unless_regular(path, before.st_mode); !refused) {
        return refused;
    }
    // O_NONBLOCK matters if the name has become a FIFO since the stat: a plain open for reading
    // would wait for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        return Status::from_errno("open", path, errno);
    }
    // The name may lead elsewhere than it did at the first check, so the type of the file actually
    // opened decides.
    if (Status refused = refuse_unless_regular(path, st.st_mode); !refused) {
        return refused;
    }
    // Until fdopen succeeds, fd keeps the descriptor and closes it on the error return; releasing
    // it earlier would leak it there.
    out.reset(::fdopen(fd.get(), "r"));
    if (!out) {
        return Status::from_errno("open", path, errno);
    }
    fd.release();  // the stream owns it now
    return Status::ok();
}

Status read_regular_file(const std::string& path, std::size_t limit, std::string& out,
                         std::size_t offset) {
    out.clear();
    UniqueFile file;
    if (Status opened = open_regular_file(path, file); !opened) {
        return opened;
    }
    if (offset > 0 && ::fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        return Status::from_errno("read", path, errno);
    }
    char chunk[65536];
    while (true) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        // With limit 100000, the first full chunk leaves room for 34464 bytes; a second one adds
        // at most 34465, which makes 100001 and ends in EFBIG.
        std::size_t room = limit - std::min(limit, out.size());
        out.append(chunk, std::min(got, room + 1));
        if (out.size() > limit) {
            return Status::from_errno("read", path, EFBIG);
        }
        if (got < sizeof chunk) {
            break;
        }
    }
    // A short fread means either the end of the file or an error, and only ferror tells them
    // apart.
    if (std::ferror(file.get()) != 0) {
        return Status::from_errno("read", path, errno != 0 ? errno : EIO);
    }
    return Status::ok();
}

}  // namespace talvo
