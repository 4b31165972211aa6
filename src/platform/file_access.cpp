/*
 * Works out the permission bits of written files and applies them to an open descriptor.
 */
#include "platform/file_access.h"

#include <unistd.h>

namespace talvo {

mode_t replacing_file_mode(mode_t old_mode, FileAccess access) {
    mode_t bits = old_mode & 0777;
    return access == FileAccess::staff_only ? bits & kCreateModeStaffOnly : bits;
}

bool shared_group_folder(const struct stat& folder, gid_t gid) {
    return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISGID) != 0 && folder.st_gid == gid;
}

mode_t staff_only_mode(mode_t bits, bool in_shared_group_folder) {
    // Outside a shared folder bits are only removed: 0755 becomes 0640, and 0600 stays.
    return in_shared_group_folder ? kCreateModeStaffOnly : bits & kCreateModeStaffOnly;
}

void settle_staff_only_mode(int fd, const std::string& folder) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || file.st_uid != ::geteuid()) {
        return;
    }
    struct stat dir {};
    // A folder that cannot be examined counts as not shared, which gives the narrower bits.
    const bool shared = ::stat(folder.c_str(), &dir) == 0 && shared_group_folder(dir, file.st_gid);
    const mode_t bits = staff_only_mode(file.st_mode & 07777, shared);
    // Comparing all of 07777 means a leftover set-id or sticky bit also triggers the change.
    if (bits != (file.st_mode & 07777)) {
        ::fchmod(fd, bits);
    }
}

}  // namespace talvo
