/*
 * Wraps the socket calls of the service so that each failure comes back as a Status naming the
 * operation and the endpoint or descriptor. A listener is built step by step in a local owner and
 * handed out only when it is listening, so an error on the way closes it. Address queries for both
 * ends share one helper that converts the kernel's answer and refuses other address families.
 */
#include "hotsync/service_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace talvo {
namespace {

Status listen_on(const IpAddress& address, bool dual_stack, std::uint16_t port, UniqueFd& fd) {
    sockaddr_storage storage{};
    socklen_t length = to_sockaddr(address, port, storage);
    const std::string shown = format_ip_endpoint(address, port);
    UniqueFd socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        return Status::from_errno("socket", shown, errno);
    }
    int on = 1;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        return Status::from_errno("setsockopt SO_REUSEADDR", shown, errno);
    }
    // The option is set either way, since the system's default for it can be configured. With 0, a
    // socket on :: also takes IPv4 connections; with 1, it leaves the IPv4 side of the port to
    // others. It has to be set before bind().
    if (storage.ss_family == AF_INET6) {
        int v6_only = dual_stack ? 0 : 1;
        if (::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only) != 0) {
            return Status::from_errno("setsockopt IPV6_V6ONLY", shown, errno);
        }
    }
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        return Status::from_errno("bind", shown, errno);
    }
    if (::listen(socket.get(), SOMAXCONN) != 0) {
        return Status::from_errno("listen", shown, errno);
    }
    // Only now does the caller's fd change; after a failure it still holds what it held before.
    fd = std::move(socket);
    return Status::ok();
}

// One body for both ends: peer picks the system call and also the operation name that error
// messages carry.
Status address_of(int fd, bool peer, IpAddress& address, std::uint16_t& port) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    sockaddr* out = reinterpret_cast<sockaddr*>(&storage);
    const char* operation = peer ? "getpeername" : "getsockname";
    if ((peer ? ::getpeername(fd, out, &length) : ::getsockname(fd, out, &length)) != 0) {
        return Status::from_errno(operation, "socket " + std::to_string(fd), errno);
    }
    // A Unix socket, for example, passes the call above but has no IP address or port to give.
    if (!from_sockaddr(storage, address, port)) {
        return Status::with_reason(operation, "socket " + std::to_string(fd),
                                   "not on an IP network", EAFNOSUPPORT);
    }
    return Status::ok();
}

}  // namespace

Status open_listener(const ListenEndpoint& endpoint, UniqueFd& fd) {
    if (!endpoint.any_address) {
        return listen_on(endpoint.address, false, endpoint.port, fd);
    }
    IpAddress any6;  // ::
    Status status = listen_on(any6, true, endpoint.port, fd);
    if (status || status.error() != EAFNOSUPPORT) {
        return status;
    }
    IpAddress any4;
    parse_ip_address("0.0.0.0", any4);
    return listen_on(any4, false, endpoint.port, fd);
}

Status is_listening_socket(int fd, bool& listening) {
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &length) != 0) {
        return Status::from_errno("getsockopt SO_ACCEPTCONN", "descriptor " + std::to_string(fd),
                                  errno);
    }
    // The kernel reports a nonzero value only for a socket on which listen() was called, so a
    // connected one gives false.
    listening = value != 0;
    return Status::ok();
}

Status local_address(int fd, IpAddress& address, std::uint16_t& port) {
    return address_of(fd, false, address, port);
}

Status peer_address(int fd, IpAddress& address, std::uint16_t& port) {
    return address_of(fd, true, address, port);
}

}  // namespace talvo
