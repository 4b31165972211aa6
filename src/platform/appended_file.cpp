#include "platform/appended_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_functions.h"
#include "platform/replaced_file.h"
#include "platform/unique_fd.h"

namespace talvo {

Status append_to_file(const std::string& path, std::string_view text, FileAccess access,
                      bool truncate) {
    std::string target;
    if (path.empty()) {
        return Status::from_errno("open", path, ENOENT);
    }
    if (Status followed = follow_links(path, target); !followed) {
        return followed;
    }
    // The chain's end is no link; should one appear there meanwhile, it is not followed. No
    // waiting for a reader should a FIFO be there.
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd fd(::open(target.c_str(), flags, create_mode(access)));
    if (!fd.valid()) {
        return Status::from_errno("open", path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return Status::from_errno("open", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return Status::from_errno("open (not a regular file)", path, EINVAL);
    }
    if (info.st_uid == ::geteuid()) {
        mode_t mode = info.st_mode & 07777;
        if (access == FileAccess::staff_only) {
            mode &= 07770;
        }
        // A folder shared by a group (set-group-id, as the installed data and log folders
        // are) is appended to by every member: the group may write what we created there.
        // Looked at only while the file is empty (just made, or emptied), not at every line.
        struct stat folder {};
        if (info.st_size == 0 && (mode & 0060) != 0060 &&
            ::stat(directory_of(target).c_str(), &folder) == 0 && (folder.st_mode & S_ISGID) != 0 &&
            folder.st_gid == info.st_gid) {
            mode |= 0060;
        }
        if (mode != (info.st_mode & 07777)) {
            ::fchmod(fd.get(), mode);
        }
    }
    if (truncate && ::ftruncate(fd.get(), 0) != 0) {
        return Status::from_errno("empty", path, errno);
    }
    if (Status written = write_all(fd.get(), text.data(), text.size(), path); !written) {
        return written;
    }
    return fd.close(path);
}

}  // namespace talvo
