/*
 * Moves a file to a new name without overwriting a file already there. rename_no_replace first
 * asks the kernel for a no-replace rename, and only an errno that means "not supported" leads on
 * to a hard link followed by an unlink of the old name. The test switch is read from the
 * environment at each attempt and can turn off the first way or both.
 */
#include "platform/no_replace_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace talvo {
namespace {

bool fault_is(const char* name) {
    const char* fault = std::getenv("TALVO_RENAME_FAULT");
    if (fault == nullptr) {
        return false;
    }
    // nolink implies noreplace: a file system without links has no RENAME_NOREPLACE here.
    return std::strcmp(fault, name) == 0 ||
           (std::strcmp(name, "noreplace") == 0 && std::strcmp(fault, "nolink") == 0);
}

int renameat2_no_replace(const std::string& from, const std::string& to) {
    if (fault_is("noreplace")) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int link_file(const std::string& from, const std::string& to) {
    if (fault_is("nolink")) {
        errno = EPERM;
        return -1;
    }
    return ::link(from.c_str(), to.c_str());
}

// EEXIST is not in this list, so a taken name is reported at once and the link is not tried.
bool no_replace_unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// EPERM counts here because link(2) gives it on a file system without hard links.
bool links_unsupported(int error) {
    return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

}  // namespace

bool same_file(const std::string& from, const std::string& to) {
    struct stat a {};
    struct stat b {};
    // Inode numbers are unique only within one device, so both must match. lstat compares a
    // symbolic link itself, not its target.
    return ::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

Status rename_no_replace(const std::string& from, const std::string& to) {
    if (renameat2_no_replace(from, to) == 0) {
        return Status::ok();
    }
    // Saved at once, since building the message strings may change errno.
    int error = errno;
    if (!no_replace_unsupported(error)) {
        return Status::from_errno("rename", from + " to " + to, error);
    }
    // No RENAME_NOREPLACE here: a hard link takes the name only while it is free.
    if (link_file(from, to) != 0) {
        error = errno;
        if (!links_unsupported(error)) {
            return Status::from_errno("rename", from + " to " + to, error);
        }
        return Status::with_reason("rename", from + " to " + to,
                                   "the file system can rename only by replacing", ENOTSUP);
    }
    // If the old name cannot be removed, the new one is taken back, so the file keeps its old
    // name.
    if (::unlink(from.c_str()) != 0) {
        error = errno;
        ::unlink(to.c_str());
        return Status::from_errno("rename", from + " to " + to, error);
    }
    return Status::ok();
}

}  // namespace talvo
