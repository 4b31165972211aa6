// Who may read the files the system writes. Patient data (records, printouts, PDFs, the
// template archive, the trace and HotSync logs, and their temporary files) is for the clinic's
// staff only: such files never get a permission bit for others, whatever the umask or the
// file they replace had. Configuration and handheld files keep the usual bits.
#pragma once

#include <sys/types.h>

namespace talvo {

enum class FileAccess {
    staff_only,  // owner and group at most: no bit for others
    usual,       // what the umask (or the replaced file) gives
};

// The permission bits a file takes over from the one it replaces: old_mode's permission bits
// (never the set-id or sticky bits), for staff_only without execute bits and any bit for
// others (at most 0660).
mode_t replacing_file_mode(mode_t old_mode, FileAccess access);

// The bits a new file is created with (open(2) with O_CREAT): the kernel takes the umask off
// them, so the umask is never read or changed here (other threads may be creating files).
inline constexpr mode_t kCreateModeStaffOnly = 0660;
inline constexpr mode_t kCreateModeUsual = 0666;
inline constexpr mode_t create_mode(FileAccess access) {
    return access == FileAccess::staff_only ? kCreateModeStaffOnly : kCreateModeUsual;
}

}  // namespace talvo
