// IpAddress: an IPv4 or IPv6 address held one way, as IPv6, an IPv4 address as its
// IPv4-mapped form (::ffff:a.b.c.d), so that a peer reached over either family compares
// alike; and the socket addresses built from it and shown for it.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>

namespace talvo {

struct IpAddress {
    std::array<std::uint8_t, 16> bytes{};

    bool is_v4() const;  // IPv4-mapped
    bool operator==(const IpAddress&) const = default;
};

// A numeric IPv4 ("192.0.2.7") or IPv6 ("2001:db8::1", without brackets) address; false
// for anything else (host names included).
bool parse_ip_address(const std::string& text, IpAddress& address);

// "192.0.2.7", "2001:db8::1".
std::string format_ip_address(const IpAddress& address);

// "192.0.2.7:40102", "[2001:db8::1]:40102".
std::string format_ip_endpoint(const IpAddress& address, std::uint16_t port);

// The address and port of an AF_INET or AF_INET6 socket address; false for another family.
bool from_sockaddr(const sockaddr_storage& storage, IpAddress& address, std::uint16_t& port);

// The socket address for address and port: AF_INET for an IPv4 address, else AF_INET6.
socklen_t to_sockaddr(const IpAddress& address, std::uint16_t port, sockaddr_storage& storage);

}  // namespace talvo
