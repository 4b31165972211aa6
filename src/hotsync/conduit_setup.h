// What a HotSync needs before it can run: the conduit library that belongs to this program,
// and the conduit's configuration file.
#pragma once

#include <string>

namespace talvo {

// The conduit that belongs to this program: installed, in the private library folder; in
// the build tree, beside src/hotsync/ in src/conduit/.
std::string default_conduit_path();

// The installation's configuration folder (the registry's install directory), or "".
std::string configured_install_dir();

// Why the conduit has no configuration (it would run a sync that can do nothing), or "" when
// it has one.
std::string conduit_configuration_problem();

}  // namespace talvo
