#include "hotsync/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace talvo {
namespace {

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

IpAddress mapped(const in_addr& v4) {
    IpAddress address;
    std::memcpy(address.bytes.data(), kMappedPrefix, sizeof kMappedPrefix);
    std::memcpy(address.bytes.data() + 12, &v4.s_addr, 4);
    return address;
}

}  // namespace

bool IpAddress::is_v4() const {
    return std::memcmp(bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

bool parse_ip_address(const std::string& text, IpAddress& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address = mapped(v4);
        return true;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(address.bytes.data(), v6.s6_addr, 16);
        return true;
    }
    return false;
}

std::string format_ip_address(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.is_v4()) {
        ::inet_ntop(AF_INET, address.bytes.data() + 12, text, sizeof text);
    } else {
        ::inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
    }
    return text;
}

std::string format_ip_endpoint(const IpAddress& address, std::uint16_t port) {
    std::string host = format_ip_address(address);
    if (!address.is_v4()) {
        host = "[" + host + "]";
    }
    return host + ":" + std::to_string(port);
}

bool from_sockaddr(const sockaddr_storage& storage, IpAddress& address, std::uint16_t& port) {
    if (storage.ss_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &storage, sizeof v4);
        address = mapped(v4.sin_addr);
        port = ntohs(v4.sin_port);
        return true;
    }
    if (storage.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &storage, sizeof v6);
        std::memcpy(address.bytes.data(), v6.sin6_addr.s6_addr, 16);
        port = ntohs(v6.sin6_port);
        return true;
    }
    return false;
}

socklen_t to_sockaddr(const IpAddress& address, std::uint16_t port, sockaddr_storage& storage) {
    storage = sockaddr_storage{};
    if (address.is_v4()) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(&v4.sin_addr.s_addr, address.bytes.data() + 12, 4);
        std::memcpy(&storage, &v4, sizeof v4);
        return sizeof v4;
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    std::memcpy(v6.sin6_addr.s6_addr, address.bytes.data(), 16);
    std::memcpy(&storage, &v6, sizeof v6);
    return sizeof v6;
}

}  // namespace talvo
