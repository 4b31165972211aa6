/*
 * Builds new files and folders in a private folder inside the target directory, then moves them
 * into place as one group. A successful begin() has to come first: make_folder(), write_file() and
 * commit() answer EINVAL while staging_ is empty. staging_ and staging_lock_ are set and dropped
 * together, so the folder stays marked as live for as long as this object owns it. commit() works
 * in two passes under the directory's lock: the first checks and prepares every name while the
 * entries to be replaced stay untouched, the second swaps, and undoes its swaps when one fails.
 */
#include "platform/staged_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/entry_swap.h"
#include "platform/replaced_file.h"
#include "platform/stale_temporaries.h"

namespace talvo {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Whether path exists, and then whether it is a folder (a symbolic link is not one).
Status entry_kind(const std::string& path, bool& exists, bool& is_folder) {
    struct stat st {};
    exists = false;
    is_folder = false;
    // A missing path is an answer, not a failure: ok comes back with exists false. Other errors,
    // such as a parent that may not be searched, are failures.
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? Status::ok() : Status::from_errno("look at", path, errno);
    }
    exists = true;
    is_folder = S_ISDIR(st.st_mode);
    return Status::ok();
}

// Mirrors the entries of from that pick chooses into the folder to: folders are made anew
// with all they hold, everything else is hard-linked.
Status link_tree(const std::string& from, const std::string& to,
                 const StagedReplacement::CarryOver& pick) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(from.c_str()));
    if (!dir) {
        return Status::from_errno("read folder", from, errno);
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0 ? Status::ok() : Status::from_errno("read folder", from, errno);
        }
        std::string name = entry->d_name;
        // An empty pick takes everything. A picked name that the new folder already holds makes
        // mkdir or linkat fail with EEXIST, so pick has to leave out what was staged anew.
        if (name == "." || name == ".." || (pick && !pick(name))) {
            continue;
        }
        std::string source = from + "/" + name;
        std::string target = to + "/" + name;
        struct stat st {};
        // lstat keeps a symbolic link to a folder from being descended into; the link itself is
        // hard-linked, as linkat with flags 0 does not follow it.
        if (::lstat(source.c_str(), &st) != 0) {
            return Status::from_errno("look at", source, errno);
        }
        if (S_ISDIR(st.st_mode)) {
            // The mask drops the file type bits: 040755 becomes 0755.
            if (::mkdir(target.c_str(), st.st_mode & 07777) != 0) {
                return Status::from_errno("make folder", target, errno);
            }
            // pick judges only the top level; below it the empty one carries everything over.
            if (Status status = link_tree(source, target, {}); !status) {
                return status;
            }
        } else if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 0) != 0) {
            return Status::from_errno("link " + source + " ->", target, errno);
        }
    }
}

// With whole_file_system, flushes the file system that holds path; without it, only the folder's
// own entries, which is what makes renames in it durable.
Status sync_folder(const std::string& path, bool whole_file_system) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Status::from_errno("open folder", path, errno);
    }
    // One syncfs puts every file of the staging tree on disk at once; a flush per file
    // costs a journal commit each, seconds for a large template.
    int result = whole_file_system ? ::syncfs(fd) : ::fsync(fd);
    // The status is made before close, which could overwrite errno.
    Status status = result == 0 ? Status::ok() : Status::from_errno("flush", path, errno);
    ::close(fd);
    return status;
}

}  // namespace

StagedReplacement::~StagedReplacement() {
    remove_staging();
}

// Needs a staging folder, whose last six characters are the tail mkdtemp chose:
// ".talvo-staging-Ab12Cd" becomes ".talvo-kept-Ab12Cd". When the rename fails, the path returned
// is the unchanged one, so the caller can still name the place.
std::string StagedReplacement::keep_staging() {
    std::string kept = staging_;
    const std::string suffix = staging_.substr(staging_.size() - 6);
    std::string name = dir_ + "/" + kKeptPrefix + suffix;
    if (std::rename(staging_.c_str(), name.c_str()) == 0) {
        kept = name;
    }
    // With staging_ empty, remove_staging() and the destructor find nothing to delete, so the kept
    // folder outlives this object.
    staging_.clear();
    staging_lock_.reset();
    return kept;
}

void StagedReplacement::remove_staging() {
    if (!staging_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(staging_, ignored);
        staging_.clear();
    }
    // Unlocked only after the removal, so that a cleaner does not take the folder for a dead run's
    // while it is being deleted. Calling this again does nothing.
    staging_lock_.reset();
}

Status StagedReplacement::begin(const std::string& dir) {
    remove_staging();
    dir_ = dir.empty() ? "." : dir;
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        return Status::from_errno("make folder", dir_, ec.value());
    }
    // A cleaner may take the folder for a dead run's before it is claimed: then make another.
    for (int attempt = 0;; ++attempt) {
        // The staging folder lies inside dir_ because renames and hard links work only within one
        // file system. The pattern is built anew each time, as mkdtemp overwrites its X's.
        std::string pattern = dir_ + "/" + kStagingPrefix + "XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return Status::from_errno("make staging folder in", dir_, errno);
        }
        UniqueFd folder(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Status claimed = folder.valid() ? claim_temporary(folder.get(), pattern)
                                        : Status::from_errno("open", pattern, errno);
        if (claimed) {
            // Set only once the claim holds; until then the members name no folder for the
            // destructor to remove.
            staging_ = pattern;
            staging_lock_ = std::move(folder);
            return Status::ok();
        }
        int error = claimed.error();
        // Only ENOENT, the sign of a cleaner's work, is worth another try. Attempts run from 0 to
        // kClaimAttempts, so with 8 at most nine folders are made.
        if (error != ENOENT || attempt == kClaimAttempts) {
            ::rmdir(pattern.c_str());
            return Status::from_errno("make staging folder in", dir_, error);
        }
    }
}

Status StagedReplacement::make_folder(const std::string& name) {
    std::string path = staging_ + "/" + name;
    // The empty check comes first, as path would then be "/" + name, at the root of the file
    // system. errno means nothing when mkdir was not called, hence EINVAL.
    if (staging_.empty() || ::mkdir(path.c_str(), 0777) != 0) {
        return Status::from_errno("make folder", path, staging_.empty() ? EINVAL : errno);
    }
    return Status::ok();
}

Status StagedReplacement::write_file(const std::string& name, const void* data, std::size_t size) {
    std::string path = staging_ + "/" + name;
    if (staging_.empty()) {
        return Status::from_errno("write", path, EINVAL);
    }
    // O_EXCL makes staging the same name twice fail with EEXIST, also after a failed write, which
    // leaves its partial file behind. Nothing is flushed here; commit() does that for the whole
    // tree.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Status::from_errno("write", path, errno);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    Status status;
    // write may take fewer bytes than asked, so the rest is offered again. With size 0 the loop is
    // skipped and an empty file remains.
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes is reported as ENOSPC; going on would loop without progress.
        if (written <= 0) {
            status = Status::from_errno("write", path, written < 0 ? errno : ENOSPC);
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    // close can report a write error that came late. It is kept only when no earlier failure would
    // be hidden by it.
    if (::close(fd) != 0 && status) {
        status = Status::from_errno("write", path, errno);
    }
    return status;
}

Status StagedReplacement::commit(const std::vector<std::string>& names,
                                 const CarryOver& carry_over) {
    if (staging_.empty()) {
        return Status::from_errno("replace entries of", dir_, EINVAL);
    }
    // Flushed before the lock is taken, so other runs do not wait for the disk, and before the
    // swaps, so that no name in place leads to staged data not yet written.
    if (Status status = sync_folder(staging_, true); !status) {
        return status;
    }
    DirectoryLock lock;
    if (Status status = lock.acquire(dir_); !status) {
        return status;
    }
    // What killed runs left here goes while the lock is held; a failure to clean up is no
    // reason to fail the replacement.
    remove_stale_temporaries_locked(dir_);

    std::vector<EntrySwap> swaps;
    // replaces[i] belongs to swaps[i]: whether an entry stands at the target and has to be
    // preserved.
    std::vector<bool> replaces;
    for (const std::string& name : names) {
        EntrySwap swap{staging_ + "/" + name, dir_ + "/" + name, EntrySwap::How::renamed, {}};
        bool staged_exists = false;
        bool staged_folder = false;
        bool target_exists = false;
        bool target_folder = false;
        if (Status status = entry_kind(swap.staged, staged_exists, staged_folder); !status) {
            return status;
        }
        if (!staged_exists) {
            return Status::from_errno("replace", swap.target, ENOENT);
        }
        // A file replaces the final target of a link in its place, and takes over the
        // attributes of the file it replaces.
        if (!staged_folder) {
            std::string link = swap.target;
            if (Status followed = follow_links(link, swap.target); !followed) {
                return followed;
            }
            // A device, FIFO or socket is never renamed over, and cannot be swapped back.
            struct stat in_place {};
            // A failing stat is passed over because a missing target is normal; entry_kind() below
            // reports other errors. A folder passes too, to be refused below with EISDIR.
            if (::stat(swap.target.c_str(), &in_place) == 0 && !S_ISREG(in_place.st_mode) &&
                !S_ISDIR(in_place.st_mode)) {
                return Status::from_errno("replace", swap.target, ENOTSUP);
            }
            int fd = ::open(swap.staged.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return Status::from_errno("open", swap.staged, errno);
            }
            take_over_attributes(fd, swap.target, FileAccess::usual);
            ::close(fd);
        }
        // For a file this looks at the end of the links. For a staged folder no links were
        // followed, so a symbolic link in its place counts as no folder and gives ENOTDIR.
        if (Status status = entry_kind(swap.target, target_exists, target_folder); !status) {
            return status;
        }
        if (target_exists && target_folder != staged_folder) {
            return Status::from_errno("replace", swap.target, target_folder ? EISDIR : ENOTDIR);
        }
        if (target_exists && target_folder && carry_over) {
            // The links go into the staged folder and the old one stays whole, so swapping back
            // needs no repair of its contents.
            if (Status status = link_tree(swap.target, swap.staged, carry_over); !status) {
                return status;
            }
        }
        swaps.push_back(std::move(swap));
        replaces.push_back(target_exists);
    }
    for (std::size_t i = 0; i < swaps.size(); ++i) {
        bool stranded = false;
        if (Status status = swap_in(swaps[i], replaces[i], stranded); !status) {
            // i is the number of swaps completed before the failed one: if the third fails, i is 2
            // and entries 0 and 1 go back.
            Status undone = undo_swaps(swaps, i);
            if (undone && !stranded) {
                return status;  // the directory is as it was
            }
            // Some of what the directory held is still in the staging folder: it is kept
            // under a name no cleaner takes, never removed with the staging folder.
            std::string why = status.reason();
            why += stranded ? "; " + swaps[i].aside + " could not be moved back"
                            : "; " + undone.message();
            why += "; what the folder held is kept in " + keep_staging();
            return Status::with_reason(status.operation(), status.path(), why, status.error());
        }
    }
    // Makes the swaps themselves durable. Targets reached through links may lie in other folders,
    // which need a flush of their own; the first failure ends the flushing.
    Status status = sync_folder(dir_, false);
    for (const EntrySwap& swap : swaps) {
        std::string folder = directory_of(swap.target);
        if (status && folder != dir_) {
            status = sync_folder(folder, false);
        }
    }
    // Deleting a large replaced folder can take long, so others need not wait for it.
    // staging_lock_ is still held and keeps their cleaners away meanwhile.
    lock.release();
    remove_staging();
    return status;
}

}  // namespace talvo
