// Opening and reading a file that someone else may have placed (a template named in the
// configuration, an archived copy, a journal, a note of work in progress, a record to compare)
// without ever waiting on it: a FIFO, a device or a directory at the name is refused at once,
// naming what it is, instead of holding the caller forever.
#pragma once

#include <cstddef>
#include <string>

#include "platform/status.h"
#include "platform/unique_file.h"

namespace talvo {

// Opens the file at path for reading. Symbolic links are followed, but what they lead to must
// be a regular file: a directory fails with EISDIR, anything else that is not a regular file
// with EINVAL and the reason "a FIFO, not a regular file" (a character device, a block
// device, a socket). Nothing at the name is opened before it is known to be a regular file,
// and the open itself never waits (O_NONBLOCK), so a name swapped for a FIFO in between is
// still refused at once.
Status open_regular_file_for_reading(const std::string& path, UniqueFile& out);

// Reads the regular file at path from byte offset on into out (emptied first), never through
// a symbolic link at path (open_regular_file): ENOENT when there is none, ELOOP for a link,
// EINVAL for anything but a regular file; EFBIG when more than limit bytes follow offset (out
// then holds the first limit + 1).
Status read_regular_file(const std::string& path, std::size_t limit, std::string& out,
                         std::size_t offset = 0);

}  // namespace talvo
