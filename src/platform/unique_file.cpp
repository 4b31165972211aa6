#include "platform/unique_file.h"

namespace talvo {

UniqueFile open_file(const char* path, const char* mode) {
    if (path == nullptr || path[0] == '\0') {
        return UniqueFile{};
    }
    return UniqueFile{std::fopen(path, mode)};
}

}  // namespace talvo
