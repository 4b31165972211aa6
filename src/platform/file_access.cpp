#include "platform/file_access.h"

namespace talvo {

mode_t replacing_file_mode(mode_t old_mode, FileAccess access) {
    mode_t bits = old_mode & 0777;
    return access == FileAccess::staff_only ? bits & kCreateModeStaffOnly : bits;
}

}  // namespace talvo
