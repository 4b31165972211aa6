// Who may read the files the system writes. Patient data (records, printouts, PDFs, the
// template archive, the trace and HotSync logs, and their temporary files) is for the clinic's
// staff only: such files never get a permission bit for others, whatever the umask or the
// file they replace had. Configuration and handheld files keep the usual bits.
//
// A set-group-id folder (as the installed data and log folders are, 2770 root:talvo) is
// shared by its group: a staff-only file made there is the group's to read and write (0660)
// whatever the umask of the member who made it, so a colleague's later sync can read, append
// to and replace it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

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

// Whether folder (its stat) is a set-group-id folder of the group gid: a folder whose files
// of that group belong to the group.
bool shared_group_folder(const struct stat& folder, gid_t gid);

// The permission bits of a staff-only file of the caller's own that has bits and stands in a
// folder (in_shared_group_folder: a shared_group_folder of the file's group): there 0660,
// elsewhere bits without execute bits and any bit for others (what the umask left).
mode_t staff_only_mode(mode_t bits, bool in_shared_group_folder);

// Gives the staff-only file open as fd, made or about to be renamed into folder, the bits
// staff_only_mode has for it. A file of another user is left alone; a failure to change the
// bits leaves them as they were.
void settle_staff_only_mode(int fd, const std::string& folder);

}  // namespace talvo
