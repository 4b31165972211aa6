// voskari.ini of this installation, found through the registry layer as the conduit finds it.
#pragma once

#include <string>

namespace talvo {

// The file's path; false with problem set ("no configuration: ...") when the install
// directory is not set or holds no voskari.ini, since a sync could then do nothing.
bool find_configuration_file(std::string& path, std::string& problem);

}  // namespace talvo
