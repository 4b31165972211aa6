// Making a new file under a name no other file has, as mkstemp does, but with the permission
// bits the caller asks for: the kernel takes the umask off them, so nothing has to read (or
// change) the process's umask.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

// Replaces the trailing "XXXXXX" of name with letters and digits and creates that file
// (O_EXCL, open for reading and writing, close-on-exec) with mode less the umask, open in
// out; tries other names while one exists. name holds the name made. EINVAL when name does
// not end in "XXXXXX".
Status create_temporary_file(std::string& name, mode_t mode, UniqueFd& out);

}  // namespace talvo
