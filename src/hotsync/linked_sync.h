// One HotSync of a handheld on a connection, run in the calling process (a child of the
// listening talvo-hotsync, or a process systemd started for the connection): the Sync
// Manager is attached to the link, a second sync of a user name already syncing is refused,
// the conduit runs, the sync is ended the standard way, and the HotSync log and a summary
// naming the handheld's user are printed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace talvo {

struct LinkedSync {
    UniqueFd fd;             // the connection; closed when the sync ends
    std::int32_t transport;  // TALVO_LINK_*
    std::string peer;        // "192.0.2.7:40102", "/dev/ttyUSB0"
    std::string conduit;     // the conduit library's path
    std::int32_t sync_type = 0;
    int timeout_ms = 30000;                // LinkTimeout
    std::uint32_t highest_speed = 115200;  // serial links
};

// Runs the sync; returns talvo-hotsync's exit status for it: 0 when everything went
// through, 3 when the sync ran but something did not, 1 when it could not run (the conduit
// not loaded, the link's opening failed, the user name already syncing).
int run_linked_sync(LinkedSync sync);

}  // namespace talvo
