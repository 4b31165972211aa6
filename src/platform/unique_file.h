// UniqueFile: an owned stdio stream, closed when it goes out of scope.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/status.h"

namespace talvo {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept {
        if (file) {
            std::fclose(file);
        }
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// fopen into an owned stream, out; fails when the file cannot be opened (ENOENT for an
// empty path), out then empty.
Status open_file(const char* path, const char* mode, UniqueFile& out);

}  // namespace talvo
