// The desktop a tool connects to: HOST[:PORT], where HOST is a name, an IPv4 address or an
// IPv6 address (bare, or in brackets when a port follows: [::1]:14238).
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo::tools {

struct HostPort {
    std::string host;
    std::uint16_t port = 0;
};

// Reads text; a missing port is default_port. False, with error saying what is wrong, for an
// empty host, a port that is not a number from 1 to 65535, or an unclosed bracket.
bool parse_host_port(const std::string& text, std::uint16_t default_port, HostPort& out,
                     std::string& error);

// "HOST:PORT", or "[HOST]:PORT" for an IPv6 address.
std::string host_port_text(const HostPort& where);

// Connects a TCP socket to where, trying each of its addresses in turn, each within
// timeout_ms. Fails with the name lookup's failure or the last connection's.
Status connect_tcp(const HostPort& where, int timeout_ms, UniqueFd& out);

}  // namespace talvo::tools
