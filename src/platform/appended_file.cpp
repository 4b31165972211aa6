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
                      bool truncate, Links links) {
    std::string target = path;
    if (path.empty()) {
        return Status::from_errno("open", path, ENOENT);
    }
    if (links == Links::follow) {
        if (Status followed = follow_links(path, target); !followed) {
            return followed;
        }
    }
    // The chain's end is no link; should one appear there meanwhile, it is not followed. No
    // waiting for a reader should a FIFO be there.
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd(::open(target.c_str(), flags, create_mode(access)));
    if (!fd.valid()) {
        return open_failure("open", target, errno, Links::refuse);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return Status::from_errno("open", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return not_a_regular_file("open", path, info.st_mode);
    }
    if (access == FileAccess::staff_only && info.st_uid == ::geteuid()) {
        // The folder is looked at only while the file is empty (just made, or emptied), not
        // at every line; later lines only take off what others were given.
        if (info.st_size == 0 || truncate) {
            settle_staff_only_mode(fd.get(), directory_of(target));
        } else if (mode_t bits = staff_only_mode(info.st_mode & 07777, false);
                   bits != (info.st_mode & 07777)) {
            ::fchmod(fd.get(), bits);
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
