/*
 * Reads and writes HOST[:PORT] text and opens TCP connections with a time limit for each address.
 * connect_tcp walks the addresses the name lookup gives, and connect_within hands back an errno
 * value, or 0 once connected, so the last failure can become the returned Status.
 */
#include "tools/common/host_port.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace talvo::tools {
namespace {

bool parse_port(const std::string& text, std::uint16_t& out) {
    // Digits only, because strtoul would also take signs and leading blanks. Five characters keep
    // the value at 99999 or less: "00080" gives 80, while "000080" is refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) {
        return false;
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

// Connects fd to address within timeout_ms.
int connect_within(int fd, const sockaddr* address, socklen_t length, int timeout_ms) {
    // In non-blocking mode connect returns at once and poll can bound the wait. The mode is still
    // set when the function returns.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        return errno;
    }
    if (::connect(fd, address, length) == 0) {
        return 0;
    }
    if (errno != EINPROGRESS) {
        return errno;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    // A signal says nothing about the connection, so an interrupted poll is repeated.
    do {
        ready = ::poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return errno;
    }
    if (ready == 0) {
        return ETIMEDOUT;
    }
    // A writable socket means only that the attempt has ended; SO_ERROR tells how, with 0 for
    // connected.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

}  // namespace

bool parse_host_port(const std::string& text, std::uint16_t default_port, HostPort& out,
                     std::string& error) {
    // Reset first, so nothing from an earlier parse remains; after a failure it may hold part of
    // the text.
    out = HostPort{};
    out.port = default_port;
    std::string port_text;
    bool has_port = false;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            error = "an IPv6 address in brackets needs its closing bracket: " + text;
            return false;
        }
        // For "[::1]:14238" the closing bracket is at index 4, so the host is "::1" and the rest
        // is ":14238".
        out.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "expected :PORT after the bracketed address: " + text;
                return false;
            }
            port_text = rest.substr(1);
            has_port = true;
        }
    } else {
        const std::size_t colon = text.find(':');
        // Exactly one colon separates a port: "desk:80" splits, but "::1" has two and is taken
        // whole with the default port.
        if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
            out.host = text.substr(0, colon);
            port_text = text.substr(colon + 1);
            has_port = true;
        } else {
            out.host = text;  // a name, an IPv4 address or a bare IPv6 address
        }
    }
    // Catches empty text, ":80" and "[]" alike.
    if (out.host.empty()) {
        error = "no host in " + (text.empty() ? std::string("''") : text);
        return false;
    }
    // "desk:" has a port part that is empty, so it fails here instead of getting the default port.
    if (has_port && !parse_port(port_text, out.port)) {
        error = "the port is not a number from 1 to 65535: " + port_text;
        return false;
    }
    return true;
}

std::string host_port_text(const HostPort& where) {
    const bool v6 = where.host.find(':') != std::string::npos;
    return (v6 ? "[" + where.host + "]" : where.host) + ":" + std::to_string(where.port);
}

Status connect_tcp(const HostPort& where, int timeout_ms, UniqueFd& out) {
    const std::string name = host_port_text(where);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(where.port);
    // getaddrinfo returns its own codes, not errno values, hence gai_strerror for the reason and a
    // fixed errno beside it.
    if (int r = ::getaddrinfo(where.host.c_str(), port.c_str(), &hints, &found); r != 0) {
        return Status::with_reason("connect to", name, ::gai_strerror(r), EHOSTUNREACH);
    }
    int last_error = EHOSTUNREACH;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // Each address gets a new socket because its family may differ; UniqueFd closes it when
        // the attempt fails.
        UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.get() < 0) {
            last_error = errno;
            continue;
        }
        last_error = connect_within(fd.get(), a->ai_addr, a->ai_addrlen, timeout_ms);
        if (last_error == 0) {
            ::freeaddrinfo(found);
            out = std::move(fd);
            return Status::ok();
        }
    }
    ::freeaddrinfo(found);
    return Status::from_errno("connect to", name, last_error);
}

}  // namespace talvo::tools
