// Where talvo-hotsync listens: the [ADDRESS][:PORT] of --listen and --serial-listen.
#pragma once

#include <cstdint>
#include <string>

#include "hotsync/ip_address.h"

namespace talvo {

inline constexpr std::uint16_t kNetSyncPort = 14238;
inline constexpr std::uint16_t kSerialNetPort = 6416;

struct ListenEndpoint {
    bool any_address = true;  // every address of the machine, IPv4 and IPv6
    IpAddress address;        // when not any_address
    std::uint16_t port = 0;
};

// "", ":PORT", "ADDRESS", "ADDRESS:PORT", "[IPV6]" or "[IPV6]:PORT", the address numeric and
// the port from 0 (one the kernel chooses) to 65535; default_port when none is given. False
// with error set for anything else (an IPv6 address must stand in brackets).
bool parse_listen_endpoint(const std::string& text, std::uint16_t default_port,
                           ListenEndpoint& endpoint, std::string& error);

}  // namespace talvo
