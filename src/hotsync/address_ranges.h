// The address ranges that may connect to the HotSync service (HotSyncAllow): CIDR ranges of
// IPv4 and IPv6 addresses. An IPv4 range also matches its addresses seen as IPv4-mapped IPv6
// peers, as a socket listening on both families sees them.
#pragma once

#include <string>
#include <vector>

#include "hotsync/ip_address.h"

namespace talvo {

struct AddressRange {
    IpAddress base;    // its bits past prefix are 0
    int prefix = 128;  // bits of the IPv6 form (an IPv4 range's own prefix plus 96)
};

// Loopback and the private and link-local ranges: 127.0.0.0/8, ::1/128, 10.0.0.0/8,
// 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10.
inline constexpr const char* kDefaultHotSyncAllow =
    "127.0.0.0/8, ::1/128, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, "
    "fc00::/7, fe80::/10";

// Ranges written ADDRESS/BITS (or an address alone: that address), separated by commas or
// blanks. False with error set for an empty list, a text that is not an address, a prefix
// out of range, or a range with bits set past its prefix ("10.1.0.0/8").
bool parse_address_ranges(const std::string& text, std::vector<AddressRange>& ranges,
                          std::string& error);

// Whether address lies in range.
bool in_range(const IpAddress& address, const AddressRange& range);

// Whether address lies in any of ranges.
bool in_any_range(const IpAddress& address, const std::vector<AddressRange>& ranges);

// "10.0.0.0/8", "fc00::/7".
std::string format_address_range(const AddressRange& range);

}  // namespace talvo
