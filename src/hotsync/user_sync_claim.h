// UserSyncClaim: one HotSync at a time per handheld user name, across every talvo-hotsync
// process of this machine that serves the same installation. The claim is an abstract Unix
// socket bound to a name made from the installation and the user, so it needs no file and
// goes with the process that holds it, however that process ends.
#pragma once

#include <string>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

class UserSyncClaim {
  public:
    // Claims user of installation (the configuration folder). Fails with EADDRINUSE ("the
    // handheld of NAME is being synced") while another process holds the claim.
    Status claim(const std::string& installation, const std::string& user);
    void release() { socket_.reset(); }

  private:
    UniqueFd socket_;
};

}  // namespace talvo
