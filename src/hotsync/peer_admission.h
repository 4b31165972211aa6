// Whether a connected peer may sync: its address must lie in HotSyncAllow.
#pragma once

#include <string>
#include <vector>

#include "hotsync/address_ranges.h"

namespace talvo {

// Whether the peer of connection fd lies in allow; shown is set to the peer as messages name
// it ("192.0.2.7:40102", "[2001:db8::7]:40102"). A refused peer is told on standard error
// ("talvo-hotsync: refused PEER: not in HotSyncAllow"); a socket whose peer is not on an IP
// network, or is gone already, is refused too.
bool admit_peer(int fd, const std::vector<AddressRange>& allow, std::string& shown);

}  // namespace talvo
