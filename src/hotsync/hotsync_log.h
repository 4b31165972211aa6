// The entries that one sync adds to the handheld's HotSync log (DIR/HotSync.log).
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace talvo {

// Where the log ends now: the size of DIR/HotSync.log, 0 when there is none. The log is
// read as the handheld's folder is (see handheld_directory.h): a link, FIFO or directory in
// its place fails at once, naming it.
Status hotsync_log_end(const std::string& handheld_dir, std::uint64_t& end);
// What the log holds after offset (the entries added since hotsync_log_end gave it).
Status hotsync_log_since(const std::string& handheld_dir, std::uint64_t offset,
                         std::string& entries);

// What a sync's entries say of it: the failures the conduit told (entries of activity
// slSyncError) and the text of its closing count (the last slSyncSummary entry, without its
// "TALVO: "), empty when there is none.
struct HotSyncLogVerdict {
    int failures = 0;
    std::string summary;
};
HotSyncLogVerdict read_hotsync_verdict(const std::string& entries);

}  // namespace talvo
