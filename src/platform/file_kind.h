// Files that someone else may have placed where the system expects one of its own: whether a
// symbolic link there is followed, and how a refusal of what stands there is told, naming it
// ("open /h/HotSync.log: not a regular file (a FIFO)").
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/status.h"

namespace talvo {

// What a symbolic link at a file's own name (its last component) does.
enum class Links {
    follow,  // followed (where the protected-symlinks rule allows, for a file written)
    refuse,  // never followed: the link is refused (ELOOP), or replaced itself when written
};

// What a file of the mode (st_mode) is, in words: "a FIFO", "a directory", "a character
// device", "a block device", "a socket", "a symbolic link", "a regular file".
const char* file_kind(mode_t mode);

// The refusal of operation on path where a regular file was wanted and one of mode stands:
// "OPERATION PATH: not a regular file (a FIFO)", EINVAL (EISDIR for a directory; "... a
// symbolic link, not followed", ELOOP, for a link).
Status not_a_regular_file(std::string operation, std::string path, mode_t mode);

// The failure of opening path with error: told as not_a_regular_file when what stands there
// is none (ENXIO of a FIFO nobody reads, EISDIR, and the ELOOP of a link that links refused),
// else as errno has it.
Status open_failure(std::string operation, std::string path, int error, Links links);

}  // namespace talvo
