#include "platform/file_access.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/unique_file.h"

namespace talvo {
namespace {

// The "Umask:" line of /proc/self/status (Linux 4.7 and later); false when there is none.
bool read_umask_from_proc(mode_t& mask) {
    UniqueFile status = open_file("/proc/self/status", "r");
    if (!status) {
        return false;
    }
    char line[256];
    while (std::fgets(line, sizeof line, status.get()) != nullptr) {
        unsigned value = 0;
        if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &value) == 1) {
            mask = static_cast<mode_t>(value) & 0777;
            return true;
        }
    }
    return false;
}

}  // namespace

mode_t current_umask() {
    mode_t mask = 0;
    if (read_umask_from_proc(mask)) {
        return mask;
    }
    mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t new_file_mode(FileAccess access) {
    return create_mode(access) & ~current_umask();
}

mode_t replacing_file_mode(mode_t old_mode, FileAccess access) {
    mode_t bits = old_mode & 0777;
    return access == FileAccess::staff_only ? bits & kCreateModeStaffOnly : bits;
}

}  // namespace talvo
