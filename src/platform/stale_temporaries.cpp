/*
 * Tells abandoned temporaries from live ones by trying their flock, and removes the abandoned ones
 * from a single directory. A writer calls claim_temporary() right after making its temporary; a
 * cleaner lists the directory and hands each entry to remove_if_stale(). Both sides lock first and
 * then check that the name still leads to the locked file, which settles the race between a new
 * temporary and a cleaner. The lock belongs to the open descriptor, so the kernel drops it when a
 * process dies.
 */
#include "platform/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/file_lock.h"
#include "platform/staged_replacement.h"
#include "platform/unique_fd.h"

namespace talvo {
namespace {

// The random tail that mkstemp and mkdtemp put in place of "XXXXXX".
constexpr std::size_t kRandomTail = 6;

bool random_tail(std::string_view tail) {
    if (tail.size() != kRandomTail) {
        return false;
    }
    for (char c : tail) {
        // The cast matters: isalnum is undefined for negative values, which a plain char above 127
        // may have.
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// Inode numbers are unique only within one device, so both are compared.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Removes the entry name of the folder open as folder (shown as path) when it is a temporary
// whose writer is gone. shared_sticky: the folder is sticky and everyone may write to it.
Status remove_if_stale(int folder, const std::string& path, const std::string& name,
                       bool shared_sticky) {
    const bool file = is_temporary_file_name(name);
    const bool staging = is_staging_folder_name(name);
    struct stat seen {};
    // The kind must match the name: a symbolic link or folder named like a temporary file is left
    // alone. Entries that vanished since the listing are skipped without a failure.
    if ((!file && !staging) || ::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        (file && !S_ISREG(seen.st_mode)) || (staging && !S_ISDIR(seen.st_mode)) ||
        (shared_sticky && seen.st_uid != ::geteuid())) {
        return Status::ok();
    }
    // The entry may have changed since it was looked at: O_NOFOLLOW refuses a link, and O_NONBLOCK
    // keeps a FIFO from hanging the open.
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (staging ? O_DIRECTORY : 0);
    UniqueFd entry(::openat(folder, name.c_str(), flags));
    struct stat held {};
    if (!entry.valid() || ::flock(entry.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(entry.get(), &held) != 0) {
        return Status::ok();  // its writer is alive, or it is gone already
    }
    // The name must still be what was locked: another cleaner may have removed it meanwhile.
    if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(seen, held)) {
        return Status::ok();
    }
    // The lock stays held until return. A writer that has made this entry but not yet claimed it
    // waits in claim_temporary(), then finds the name gone and gets ENOENT.
    std::string full = path + "/" + name;
    if (file) {
        return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT
                   ? Status::ok()
                   : Status::from_errno("remove", full, errno);
    }
    std::error_code ec;
    std::filesystem::remove_all(full, ec);
    return ec ? Status::from_errno("remove", full, ec.value()) : Status::ok();
}

}  // namespace

// At least one character must precede ".tmp": "a.tmpAb12Cd", 11 characters, passes, while
// ".tmpAb12Cd", exactly 10, does not.
bool is_temporary_file_name(std::string_view name) {
    constexpr std::string_view kInfix = ".tmp";
    return name.size() > kInfix.size() + kRandomTail &&
           name.substr(name.size() - kRandomTail - kInfix.size(), kInfix.size()) == kInfix &&
           random_tail(name.substr(name.size() - kRandomTail));
}

// The length must be exact, 15 for the prefix plus 6. Folders under kKeptPrefix do not match, so
// they are never cleaned away.
bool is_staging_folder_name(std::string_view name) {
    const std::string_view prefix = kStagingPrefix;
    return name.size() == prefix.size() + kRandomTail && name.substr(0, prefix.size()) == prefix &&
           random_tail(name.substr(prefix.size()));
}

// Waits for the lock, since a cleaner may hold it for a moment, and starts again when a signal
// interrupts the wait.
Status claim_temporary(int fd, const std::string& path) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return Status::from_errno("lock", path, errno);
        }
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0) {
        return Status::from_errno("stat", path, errno);
    }
    // Checked only after locking: before that, a cleaner could still remove the name between the
    // check and the lock.
    if (::lstat(path.c_str(), &named) != 0 || !same_file(held, named)) {
        return Status::from_errno("claim", path, ENOENT);
    }
    return Status::ok();
}

Status remove_stale_temporaries_locked(const std::string& dir) {
    const std::string path = dir.empty() ? "." : dir;
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0) {
        return errno == ENOENT ? Status::ok() : Status::from_errno("read folder", path, errno);
    }
    // Mode 1777 sets both bits and limits the cleaning to the user's own entries; 0755 sets
    // neither.
    const bool shared_sticky = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    // closedir closes the descriptor given to the stream, so it gets a duplicate and folder stays
    // usable for the calls on each entry.
    UniqueFd listing_fd(::dup(folder.get()));
    std::unique_ptr<DIR, DirCloser> listing(listing_fd.valid() ? ::fdopendir(listing_fd.get())
                                                               : nullptr);
    if (!listing) {
        return Status::from_errno("read folder", path, errno);
    }
    listing_fd.release();  // the stream owns it now
    Status first;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            // An error in reading the listing ends the loop, but does not displace an earlier
            // failure.
            if (errno != 0 && first) {
                first = Status::from_errno("read folder", path, errno);
            }
            return first;
        }
        Status status = remove_if_stale(folder.get(), path, entry->d_name, shared_sticky);
        if (!status && first) {
            first = status;
        }
    }
}

Status remove_stale_temporaries(const std::string& dir) {
    struct stat info {};
    // Only ENOENT ends here; other stat errors go on to the lock and the listing, which report
    // their own.
    if (::stat((dir.empty() ? "." : dir).c_str(), &info) != 0 && errno == ENOENT) {
        return Status::ok();  // no lock file made where there is no folder
    }
    DirectoryLock lock;
    if (Status status = lock.acquire(dir); !status) {
        return status;
    }
    return remove_stale_temporaries_locked(dir);
}

}  // namespace talvo
