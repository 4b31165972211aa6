// UniqueFile: an owned stdio stream, closed when it goes out of scope.
#pragma once

#include <cstdio>
#include <memory>

namespace talvo {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept {
        if (file) {
            std::fclose(file);
        }
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// fopen that yields an owned stream, empty when the file cannot be opened
// (or when path is empty).
UniqueFile open_file(const char* path, const char* mode);

}  // namespace talvo
