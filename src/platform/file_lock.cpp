#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace talvo {

Status FileLock::acquire(const std::string& path, bool wait, mode_t mode) {
    release();
    return lock(UniqueFd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode)),
                path, wait);
}

Status FileLock::acquire_folder(const std::string& dir, bool wait) {
    release();
    return lock(UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), dir, wait);
}

Status FileLock::lock(UniqueFd fd, const std::string& path, bool wait) {
    if (!fd.valid()) {
        return Status::from_errno("open lock", path, errno);
    }
    while (::flock(fd.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return Status::from_errno("lock", path, errno);
        }
    }
    fd_ = std::move(fd);
    return Status::ok();
}

Status DirectoryLock::acquire(const std::string& dir) {
    return lock_.acquire((dir.empty() ? std::string(".") : dir) + "/" + kDirectoryLockName, true,
                         0666);
}

}  // namespace talvo
