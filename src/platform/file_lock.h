// Advisory locks (flock) among cooperating processes: the exclusive lock of a lock file (made
// when missing and left in place) or of a folder itself, held for the life of the object or
// until release().
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

class FileLock {
  public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on the file at path, made with mode (less the umask) when missing and
    // never opened through a symbolic link. Read access is enough, so a lock file made by
    // another user serves too. With wait, waits until the lock is free; without, fails at
    // once with EWOULDBLOCK when someone else holds it.
    Status acquire(const std::string& path, bool wait, mode_t mode);
    // The same on the folder dir itself, which needs no lock file in it.
    Status acquire_folder(const std::string& dir, bool wait);
    void release() { fd_.reset(); }  // closing the only descriptor drops the lock
    bool held() const { return fd_.valid(); }

  private:
    Status lock(UniqueFd fd, const std::string& path, bool wait);
    UniqueFd fd_;
};

// The lock file that DirectoryLock takes in a directory.
inline constexpr const char* kDirectoryLockName = ".talvo.lock";

// An exclusive lock on a directory (the lock file kDirectoryLockName inside it), held while
// entries of the directory are swapped or cleaned up.
class DirectoryLock {
  public:
    // Waits until the lock on dir is free and takes it.
    Status acquire(const std::string& dir);
    void release() { lock_.release(); }
    bool held() const { return lock_.held(); }

  private:
    FileLock lock_;
};

}  // namespace talvo
