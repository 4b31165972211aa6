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

    // Takes the lock on the file at path, made when missing. Read access is enough, so a
    // lock file made by another user serves too. The file is never opened through a symbolic
    // link nor waited on: anything but a regular file at path is refused at once, naming it
    // (see not_a_regular_file). Whoever may open the lock file may hold it and stop its
    // users, so it is never open to others: one of the caller's own is theirs alone (0600,
    // less the umask; bits for others or the group, left by an older version, are taken
    // off), or the group's (0660) in a shared group folder of its group (see file_access.h).
    // With wait, waits until the lock is free; without, fails at once with EWOULDBLOCK when
    // someone else holds it.
    Status acquire(const std::string& path, bool wait);
    // The same on the folder dir itself, which needs no lock file in it.
    Status acquire_folder(const std::string& dir, bool wait);
    void release() { fd_.reset(); }  // closing the only descriptor drops the lock
    bool held() const { return fd_.valid(); }

  private:
    Status lock(UniqueFd fd, const std::string& path, bool wait);
    UniqueFd fd_;
};

// The bits a lock file is made with, less the umask.
inline constexpr mode_t kLockFileCreateMode = 0600;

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
