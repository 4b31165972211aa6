// What a file written whole in place of another takes from the one it replaces: its place
// behind symbolic links (the link stays, its final target is replaced) and its attributes.
#pragma once

#include <string>

namespace talvo {

// The directory part of path: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path);

// The file that path names once its symbolic links are followed: the first name in the chain
// that is not a link (a name that does not exist ends the chain too, so a dangling link
// gives its target). A relative link target counts from the link's own directory. False
// with errno set when a link cannot be read, or ELOOP after 40 links.
bool follow_links(const std::string& path, std::string& target);

// Gives the new file open as fd what the regular file target has: its permission bits, and
// its owner and group where the process may (a failure to give them is not an error). When
// target is no regular file, the new file gets the bits any file the user makes gets.
// Set-id bits are never carried over.
void take_over_attributes(int fd, const std::string& target);

}  // namespace talvo
