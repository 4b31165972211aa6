// Reading a small file that someone else may have placed (a journal, a note of work in
// progress, a record to compare): never through a symbolic link, never waiting on a FIFO, and
// only when it is a regular file.
#pragma once

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace talvo {

// Reads the regular file at path from byte offset on into out (emptied first). ENOENT when
// there is none; ELOOP for a symbolic link; EINVAL for anything but a regular file; EFBIG when
// more than limit bytes follow offset (out then holds the first limit + 1).
Status read_regular_file(const std::string& path, std::size_t limit, std::string& out,
                         std::size_t offset = 0);

}  // namespace talvo
