// AtomicFile: writes a file under a temporary name in the target's directory and renames it
// into place on commit, so no reader ever sees half a file. A file that is never committed
// is removed when the object goes out of scope.
//
// A file written over an existing one takes that file's permission bits and group (and, for
// usual access, its owner) where the process may give them; a file for the staff only never
// gets a bit for others, and in a shared group folder is the group's (settle_staff_only_mode,
// see file_access.h). A target that is a symbolic link is written through, where the
// protected-symlinks rule lets it be followed: the new file replaces the link's final target,
// and the link stays. With Links::refuse (a folder whose files someone else may have placed)
// only a regular file or a new name is written: a link, FIFO, device or directory at the name
// is refused at once, naming it. The temporary is locked for its writer's life, so
// remove_stale_temporaries (stale_temporaries.h) only takes those of killed runs.
//
// Only a regular file (or a new name) is replaced so. A name that holds a character device,
// a FIFO or a socket is written in place, as cp and the shell do (`--out /dev/null`,
// `/dev/stdout`, a pipe; a FIFO only while something reads it): nothing is renamed over it, and
// what was written before a discard stays written. A directory or a block device at the name is
// refused.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/file_access.h"
#include "platform/file_kind.h"
#include "platform/status.h"
#include "platform/unique_fd.h"
#include "platform/unique_file.h"

namespace talvo {

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Creates the temporary file beside the file that path names: path itself, or the
    // final target of the symbolic links at path (a dangling link's target is created). Fails
    // when it cannot be made: ELOOP when the links do not end, EACCES when a link may not be
    // followed. Where path names a device, FIFO or socket it is opened for
    // writing in place instead: ENXIO for a FIFO that nobody reads (it is not waited for) and
    // for a socket; EISDIR for a directory, ENOTSUP for a block device.
    // With Links::refuse, anything but a regular file at path is refused instead (see above).
    Status open(const std::string& path, FileAccess access = FileAccess::staff_only,
                Links links = Links::follow);
    // The file that commit replaces: path with its symbolic links resolved (path itself when
    // written in place).
    const std::string& target() const { return path_; }
    // The stream to write through; valid between open and commit.
    std::FILE* stream() const { return file_.get(); }
    // Writes count bytes (buffered: a later failure shows at commit).
    Status write(const void* data, std::size_t count);
    // Flushes, optionally syncs to disk (fsync of the file, and of its directory after the
    // rename), and renames into place; a file written in place is flushed and closed. Any failure,
    // a failed directory flush included, is returned; the temporary is then removed (after a failed
    // directory flush the new file is in place but may not survive a crash).
    Status commit(bool sync_to_disk);
    // Drops the temporary file.
    void discard();

    // Whether the file is written in place (a device, FIFO or socket) rather than replaced.
    bool in_place() const { return in_place_; }

  private:
    Status open_in_place(const std::string& path);

    std::string path_;
    std::string temp_path_;
    UniqueFile file_;
    UniqueFd lock_;  // a second descriptor of the temporary, holding its lock until the rename
    bool in_place_ = false;
};

// Writes size bytes of data as the whole file at path through an AtomicFile: open, write and
// commit, the first failure returned.
Status write_whole_file(const std::string& path, const void* data, std::size_t size,
                        FileAccess access, bool sync_to_disk, Links links = Links::follow);

}  // namespace talvo
