// The end of a HotSync as talvo-hotsync shows it: the entries the sync added to the HotSync
// log, then one line that sums the sync up, and the exit status that goes with it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace talvo {

struct SyncEnd {
    std::string who;               // "" for a folder; the handheld's user name on a link
    std::int32_t open_result = 0;  // what OpenConduit returned
    std::int32_t sync_type = 0;
    std::string entries;  // the HotSync log lines of this sync
    Status log_read;      // whether the entries could be read
    bool connection_lost = false;
};

// Whether the sync went through: the conduit ran, told no failure, gave its summary, and the
// link held.
bool sync_complete(const SyncEnd& end);

// The report: "HotSync log:" and the entries (escaped for the terminal), then "HotSync
// done: SUMMARY" or "HotSync not complete: SUMMARY" ("HotSync of NAME ..." on a link).
// Problems for standard error go to problems. Returns the exit status: 0 complete, 3 not
// complete, 1 when OpenConduit failed.
int report_sync_end(const SyncEnd& end, std::string& report, std::string& problems);

}  // namespace talvo
