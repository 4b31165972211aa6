// talvo-hotsync as the HotSync Manager of a clinic: reads the service's settings, then waits
// for handhelds where the options say (or on the sockets systemd passed), or runs the one
// sync of a connection systemd accepted.
#pragma once

#include <string>

#include "hotsync/hotsync_options.h"

namespace talvo {

// Whether systemd passed this process sockets, so that talvo-hotsync started without a
// service option serves them.
bool started_with_systemd_sockets();

// Runs the service for options with the conduit at conduit_path; returns the exit status:
// 1 when it cannot start (no configuration, a malformed setting, no conduit, a socket or
// tty that cannot be opened), else as HotSyncServer::run, or the one sync's own status.
int run_hotsync_service(const HotSyncOptions& options, const std::string& conduit_path);

}  // namespace talvo
