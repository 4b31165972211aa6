// What a file written whole in place of another takes from the one it replaces: its place
// behind symbolic links (the link stays, its final target is replaced) and its attributes.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/file_access.h"
#include "platform/status.h"

namespace talvo {

// The directory part of path: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path);

// Whether a symbolic link (link: its lstat) in the folder folder (its stat) may be followed,
// as the kernel's protected-symlinks rule has it: in a sticky folder that everyone may write
// to, only a link of the caller's own or of the folder's owner; anywhere else, any link.
bool may_follow_link(const struct stat& link, const struct stat& folder);

// The file that path names once its symbolic links are followed: the first name in the chain
// that is not a link (a name that does not exist ends the chain too, so a dangling link
// gives its target). A relative link target counts from the link's own directory. Fails
// when a link cannot be read, with EACCES when may_follow_link refuses a link of the chain,
// or ELOOP after 40 links.
Status follow_links(const std::string& path, std::string& target);

// Gives the new file open as fd what the regular file target has: its permission bits
// (replacing_file_mode) and its group where the process may; its owner too for usual access
// (a failure to give them is not an error). A staff_only file is never given to another
// user, so a file planted by someone else does not make them the owner of what replaces it.
// When target is no regular file, the new file keeps the bits it was created with
// (create_mode(access) less the umask). Set-id bits are never carried over.
void take_over_attributes(int fd, const std::string& target, FileAccess access);

}  // namespace talvo
