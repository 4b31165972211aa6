/*
 * Turns a file's mode, or the errno of a failed open, into a Status that says what stands at the
 * path.
 */
#include "platform/file_kind.h"

#include <sys/stat.h>

#include <cerrno>

namespace talvo {

const char* file_kind(mode_t mode) {
    // The mask drops the permission bits, leaving the type to compare.
    switch (mode & S_IFMT) {
        case S_IFIFO:
            return "a FIFO";
        case S_IFDIR:
            return "a directory";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFSOCK:
            return "a socket";
        case S_IFLNK:
            return "a symbolic link";
        case S_IFREG:
            return "a regular file";
        default:
            return "not a file";
    }
}

Status not_a_regular_file(std::string operation, std::string path, mode_t mode) {
    if (S_ISLNK(mode)) {
        return Status::with_reason(std::move(operation), std::move(path),
                                   "a symbolic link, not followed", ELOOP);
    }
    return Status::with_reason(std::move(operation), std::move(path),
                               std::string("not a regular file (") + file_kind(mode) + ")",
                               S_ISDIR(mode) ? EISDIR : EINVAL);
}

Status open_failure(std::string operation, std::string path, int error, Links links) {
    // These errors can come from the kind of file at the path, so that is looked up; error is a
    // parameter because the lookup may overwrite errno.
    if (error == ENXIO || error == EISDIR || (error == ELOOP && links == Links::refuse)) {
        // Told by what stands there; a chain of links that does not end stays ELOOP.
        struct stat st {};
        // With Links::refuse the link itself is examined, otherwise its target. If the lookup
        // fails or finds a regular file, the original error is reported unchanged.
        int looked =
            links == Links::refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
        if (looked == 0 && !S_ISREG(st.st_mode)) {
            return not_a_regular_file(std::move(operation), std::move(path), st.st_mode);
        }
    }
    return Status::from_errno(std::move(operation), std::move(path), error);
}

}  // namespace talvo
