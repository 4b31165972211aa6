#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_access.h"
#include "platform/file_kind.h"
#include "platform/replaced_file.h"

namespace talvo {
namespace {

// Takes off what a lock file of the caller's own must not have (see FileLock::acquire).
void settle_lock_file_mode(int fd, const struct stat& file, const std::string& path) {
    if (file.st_uid != ::geteuid()) {
        return;
    }
    struct stat folder {};
    const bool shared = ::stat(directory_of(path).c_str(), &folder) == 0 &&
                        shared_group_folder(folder, file.st_gid);
    const mode_t bits = staff_only_mode(file.st_mode & kLockFileCreateMode, shared);
    if (bits != (file.st_mode & 07777)) {
        ::fchmod(fd, bits);
    }
}

}  // namespace

Status FileLock::acquire(const std::string& path, bool wait) {
    release();
    // No waiting for a writer should a FIFO stand there; it is refused below.
    const int flags = O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd(::open(path.c_str(), flags, kLockFileCreateMode));
    if (!fd.valid()) {
        return open_failure("open lock", path, errno, Links::refuse);
    }
    struct stat file {};
    if (::fstat(fd.get(), &file) != 0) {
        return Status::from_errno("open lock", path, errno);
    }
    if (!S_ISREG(file.st_mode)) {
        return not_a_regular_file("open lock", path, file.st_mode);
    }
    settle_lock_file_mode(fd.get(), file, path);
    return lock(std::move(fd), path, wait);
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
    // A folder setting keeps its trailing '/': the lock's path, as messages name it, has one.
    std::string path = dir.empty() ? std::string(".") : dir;
    if (path.back() != '/') {
        path += '/';
    }
    return lock_.acquire(path + kDirectoryLockName, true);
}

}  // namespace talvo
