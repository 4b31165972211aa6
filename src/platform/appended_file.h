// Appending to a log (the trace log, a handheld's HotSync.log) so that a symbolic link or a
// special file planted at its name cannot send the lines anywhere else or hold the writer.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_access.h"
#include "platform/status.h"

namespace talvo {

// Appends text to the file at path in one write (emptying the file first with truncate),
// creating it with create_mode(access) less the umask when missing. Symbolic links at path
// are followed only where may_follow_link allows (EACCES otherwise); the file must be a
// regular one (a FIFO or a device is refused at once, EINVAL). A staff_only file of the
// caller's own loses any bit for others; one of the caller's own in a set-group-id folder of
// the file's group gains the group's read and write, so every member can append to it.
Status append_to_file(const std::string& path, std::string_view text, FileAccess access,
                      bool truncate = false);

}  // namespace talvo
