/*
 * Works out which file a whole-file write has to replace and passes that file's attributes on to
 * its successor. follow_links walks a chain of symbolic links one step at a time, asking
 * may_follow_link before each step, and take_over_attributes then acts on the new file through its
 * descriptor.
 */
#include "platform/replaced_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace talvo {
namespace {

// Links followed before a chain is taken to be a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

}  // namespace

// "a/b" gives "a", "/x" gives "/" and "x" gives ".".
std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Both bits are needed for the restriction: a folder of mode 1777 has it, one of mode 0755 or 0777
// does not.
bool may_follow_link(const struct stat& link, const struct stat& folder) {
    const bool shared_sticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared_sticky || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

Status follow_links(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            // A new file (or a dangling link's target) is fine.
            return errno == ENOENT ? Status::ok() : Status::from_errno("stat", target, errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            return Status::ok();
        }
        // Tested only once another link is found, so 40 links are followed and the 41st fails.
        if (hops == kMaxLinkHops) {
            return Status::from_errno("follow links of", path, ELOOP);
        }
        struct stat folder;
        if (::stat(directory_of(target).c_str(), &folder) != 0) {
            return Status::from_errno("stat", directory_of(target), errno);
        }
        if (!may_follow_link(st, folder)) {
            return Status::from_errno("follow link", target, EACCES);
        }
        // The spare byte reveals a link that grew after the lstat: a size of 7 gives 8 bytes, and
        // a result that fills all 8 may have been cut. Some file systems report size 0, hence the
        // fallback.
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return Status::from_errno("read link", target, errno);
        }
        if (static_cast<std::size_t>(n) == buffer.size()) {
            // The link changed under us; refuse rather than guess.
            return Status::from_errno("read link", target, ENAMETOOLONG);
        }
        std::string link(buffer.data(), static_cast<std::size_t>(n));
        if (link.empty()) {
            return Status::from_errno("read link", target, ENOENT);
        }
        // In "/etc/a", a link to "b/c" leads to "/etc/b/c".
        target = link.front() == '/' ? link : directory_of(target) + "/" + link;
    }
}

void take_over_attributes(int fd, const std::string& target, FileAccess access) {
    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // An owner of -1 tells fchown to leave the owner as it is.
        const uid_t owner = access == FileAccess::usual ? old.st_uid : static_cast<uid_t>(-1);
        if ((owner != static_cast<uid_t>(-1) && owner != ::geteuid()) ||
            old.st_gid != ::getegid()) {
            // Changing the owner usually needs privilege, so a failure is followed by a try with
            // the group alone.
            if (::fchown(fd, owner, old.st_gid) != 0 &&
                ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
                // Not ours to give away: the new file stays the writer's.
            }
        }
        ::fchmod(fd, replacing_file_mode(old.st_mode, access));
    }
}

}  // namespace talvo
