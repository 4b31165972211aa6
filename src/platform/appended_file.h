// Appending to a log (the trace log, a handheld's HotSync.log) so that a symbolic link or a
// special file planted at its name cannot send the lines anywhere else or hold the writer.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_access.h"
#include "platform/file_kind.h"
#include "platform/status.h"

namespace talvo {

// Appends text to the file at path in one write (emptying the file first with truncate),
// creating it with create_mode(access) less the umask when missing. A symbolic link at path
// is followed only with Links::follow and where may_follow_link allows (EACCES otherwise);
// with Links::refuse it is refused (ELOOP, "a symbolic link, not followed"). The file must
// be a regular one: a FIFO, a device or a directory is refused at once, naming it (see
// not_a_regular_file). A staff_only file of the caller's own loses any bit for others and,
// when just made or emptied, takes the bits settle_staff_only_mode gives it (the group's
// read and write in a shared group folder, so every member can append to it).
Status append_to_file(const std::string& path, std::string_view text, FileAccess access,
                      bool truncate = false, Links links = Links::follow);

}  // namespace talvo
