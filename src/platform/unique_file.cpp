/*
 * Opens a stdio stream into an owning pointer, answering a null or empty path with ENOENT without
 * calling fopen.
 */
#include "platform/unique_file.h"

#include <cerrno>

namespace talvo {

Status open_file(const char* path, const char* mode, UniqueFile& out) {
    if (path == nullptr || path[0] == '\0') {
        out.reset();
        return Status::from_errno("open", "", ENOENT);
    }
    out.reset(std::fopen(path, mode));
    return out ? Status::ok() : Status::from_errno("open", path, errno);
}

}  // namespace talvo
