/*
 * Reads a regular file into a string in chunks, from a given offset and up to a size limit, and
 * tells a read error from the end of the file afterwards.
 */
#include "platform/regular_file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/file_functions.h"
#include "platform/unique_file.h"

namespace talvo {

Status read_regular_file(const std::string& path, std::size_t limit, std::string& out,
                         std::size_t offset) {
    out.clear();
    UniqueFile file;
    if (Status opened = open_regular_file(path, file); !opened) {
        return opened;
    }
    if (offset > 0 && ::fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        return Status::from_errno("read", path, errno);
    }
    char chunk[65536];
    while (true) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        std::size_t room = limit - std::min(limit, out.size());
        // One byte beyond the limit is kept as proof of excess: with limit 10 and 64 bytes read,
        // 11 are stored and the test below fails the read.
        out.append(chunk, std::min(got, room + 1));
        if (out.size() > limit) {
            return Status::from_errno("read", path, EFBIG);
        }
        if (got < sizeof chunk) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        return Status::from_errno("read", path, errno != 0 ? errno : EIO);
    }
    return Status::ok();
}

}  // namespace talvo
