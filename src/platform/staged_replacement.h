// Replacing several entries of one directory together, so that runs writing into the same
// directory at the same time leave the entries of one run or of another, never a mix.
//
// StagedReplacement builds the new entries in a private staging folder inside the directory
// (".talvo-staging-XXXXXX"), flushes them to disk, then, holding the directory's lock,
// swaps each one into place: exchanged with the entry it replaces, or renamed where there is
// none. The replaced entries end up in the staging folder and are removed with it after the
// lock is released. Until the swap nothing in the directory changes but the staging folder,
// which is removed whatever happens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

// The start of every staging folder's name.
inline constexpr const char* kStagingPrefix = ".talvo-staging-";
// The start of the name of a staging folder kept because what it holds could not be put back.
inline constexpr const char* kKeptPrefix = ".talvo-kept-";

class StagedReplacement {
  public:
    StagedReplacement() = default;
    ~StagedReplacement();  // removes the staging folder and all it holds
    StagedReplacement(const StagedReplacement&) = delete;
    StagedReplacement& operator=(const StagedReplacement&) = delete;

    // Makes dir (and its parents) when missing, then the staging folder inside it.
    Status begin(const std::string& dir);
    // The staging folder; empty before begin() and after the end of commit().
    const std::string& staging_path() const { return staging_; }

    // Makes the folder name (a path relative to the staging folder; its parent must exist).
    Status make_folder(const std::string& name);
    // Writes the file name (relative to the staging folder) with size bytes of data.
    Status write_file(const std::string& name, const void* data, std::size_t size);

    // For an entry being replaced that is a folder: whether the entry called name inside it
    // is carried over into its replacement (hard-linked; a folder is mirrored with all it
    // holds). Without it nothing is carried over.
    using CarryOver = std::function<bool(const std::string& name)>;

    // Swaps the staged entries called names (each at the top of the staging folder) into
    // the directory: everything staged is flushed to disk first; then, under the
    // directory's lock, each entry in place must be of the staged one's kind (folder or
    // not: EISDIR or ENOTDIR otherwise; a device, FIFO or socket in the place of a file:
    // ENOTSUP, before anything is swapped), what carry_over picks from it is linked into the
    // staged folder, and the swaps are made in the order of names. A file takes the place of
    // the final target of the symbolic links in its place (the links stay; the target must
    // be on the same file system), with the permission bits and owner of the file it
    // replaces. A failure before the last swap undoes the swaps already made, so the
    // directory is as it was; should an entry fail to go back as well, the failure says so
    // and the staging folder, holding it, is kept as ".talvo-kept-XXXXXX" in the directory
    // (never removed, never taken by a cleaner), its path in the message. A failure to flush
    // the directory after the swaps is returned with the new entries in place. The replaced
    // entries and the staging folder are removed after the lock is released. Call once.
    Status commit(const std::vector<std::string>& names, const CarryOver& carry_over = {});

  private:
    void remove_staging();
    // Renames the staging folder to a kept name and lets go of it; the path it has now.
    std::string keep_staging();

    std::string dir_;
    std::string staging_;
    UniqueFd staging_lock_;  // marks the staging folder as alive (see stale_temporaries.h)
};

}  // namespace talvo
