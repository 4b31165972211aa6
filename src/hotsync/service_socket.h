// The TCP sockets of the HotSync service: listening on an endpoint, telling a listening
// socket from a connected one (systemd passes either), and the addresses of either end.
// Every descriptor made here is close-on-exec.
#pragma once

#include <cstdint>
#include <string>

#include "hotsync/ip_address.h"
#include "hotsync/listen_endpoint.h"
#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

// A non-blocking socket listening on endpoint, with SO_REUSEADDR so that a restart binds at
// once. Every address means IPv6 and IPv4 both on one socket ([::]), or 0.0.0.0 where the
// machine has no IPv6.
Status open_listener(const ListenEndpoint& endpoint, UniqueFd& fd);

// Whether fd is a listening socket (false: a connected one); fails for what is not a socket.
Status is_listening_socket(int fd, bool& listening);

// The address and port of the socket's own end, or of its peer; fails with EAFNOSUPPORT for a
// socket that is not on an IP network.
Status local_address(int fd, IpAddress& address, std::uint16_t& port);
Status peer_address(int fd, IpAddress& address, std::uint16_t& port);

}  // namespace talvo
