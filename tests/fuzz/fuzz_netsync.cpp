// Fuzzes the NetSync reader and both sides of the opening exchange: the input is what the
// peer sends, through a socket pair whose peer end is then closed. Every call must end (with
// success, a refusal or the closed link) without reading past what it was given, and a
// datagram taken must be within the limit.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/link_stream.h"
#include "link/netsync.h"

namespace {

constexpr std::size_t kMaxInput = 96 * 1024;  // below a socket pair's buffer

// A stream whose peer sent data and closed its sending side. The peer's end stays open, so
// what the side under test writes has somewhere to go.
struct Fed {
    talvo::LinkStream stream;
    talvo::UniqueFd peer;
};

Fed fed_stream(const std::uint8_t* data, std::size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        std::abort();
    }
    int buffer = 256 * 1024;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fds[1], data + done, size - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    return Fed{talvo::LinkStream(talvo::UniqueFd(fds[0]), "fuzz"), talvo::UniqueFd(fds[1])};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kMaxInput) {
        return 0;
    }
    // The first byte picks what is fed; the rest is the peer's bytes.
    const std::uint8_t mode = data[0] % 3;
    Fed fed = fed_stream(data + 1, size - 1);
    talvo::LinkStream& stream = fed.stream;
    if (mode == 0) {
        talvo::NetSyncDatagram datagram;
        while (talvo::netsync_read(stream, datagram, 50)) {
            if (datagram.payload.size() > talvo::kNetSyncMaxPayload ||
                datagram.payload.size() > size) {
                std::abort();
            }
        }
    } else if (mode == 1) {
        (void)talvo::netsync_accept_handshake(stream, 50);
    } else {
        (void)talvo::netsync_start_handshake(stream, 50);
    }
    return 0;
}
