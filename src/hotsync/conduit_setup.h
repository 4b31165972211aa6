// Where a HotSync finds the conduit library that belongs to this program, and the
// installation it serves.
#pragma once

#include <string>

namespace talvo {

// The conduit that belongs to this program: installed, in the private library folder; in
// the build tree, beside src/hotsync/ in src/conduit/.
std::string default_conduit_path();

// The installation's configuration folder (the registry's install directory), or "".
std::string configured_install_dir();

}  // namespace talvo
