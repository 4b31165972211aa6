// The settings of the HotSync service in voskari.ini's [VOSKARI] section: which peers may
// connect (HotSyncAllow), how long a silent handheld is waited for (LinkTimeout, seconds)
// and how many syncs run at once (MaxSyncs).
#pragma once

#include <string>
#include <vector>

#include "hotsync/address_ranges.h"
#include "platform/status.h"

namespace talvo {

inline constexpr int kDefaultLinkTimeoutSeconds = 30;
inline constexpr int kMaxLinkTimeoutSeconds = 3600;
inline constexpr int kDefaultMaxSyncs = 32;
inline constexpr int kMaxMaxSyncs = 1024;

struct HotSyncSettings {
    std::vector<AddressRange> allow;
    int link_timeout_seconds = kDefaultLinkTimeoutSeconds;
    int max_syncs = kDefaultMaxSyncs;
};

// Reads the settings from the INI file at ini_path. A missing key, or an empty value, gives
// the default (HotSyncAllow: kDefaultHotSyncAllow). A value that is not valid (a range that
// does not parse, LinkTimeout outside 1..3600, MaxSyncs outside 1..1024, anything but
// digits in a number) fails, naming the file, the key and what is wrong.
Status read_hotsync_settings(const std::string& ini_path, HotSyncSettings& settings);

}  // namespace talvo
