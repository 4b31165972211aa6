// Two ends of a serial link for the tests: a socket pair, or a pseudo-terminal pair in raw mode
// as a cradle's tty would be.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "link/link_stream.h"
#include "link/serial_port.h"

namespace talvo::testing {

enum class LinkKind { socket_pair, pseudo_terminal };

inline std::string link_kind_name(const ::testing::TestParamInfo<LinkKind>& info) {
    return info.param == LinkKind::socket_pair ? "SocketPair" : "PseudoTerminal";
}

struct SerialPair {
    explicit SerialPair(LinkKind kind = LinkKind::socket_pair) {
        int fds[2] = {-1, -1};
        if (kind == LinkKind::socket_pair) {
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        } else {
            EXPECT_EQ(::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
            EXPECT_TRUE(set_serial_raw(fds[1], 115200, "pty"));
        }
        desktop = std::make_unique<LinkStream>(UniqueFd(fds[0]), "desktop");
        handheld = std::make_unique<LinkStream>(UniqueFd(fds[1]), "handheld");
    }
    std::unique_ptr<LinkStream> desktop;
    std::unique_ptr<LinkStream> handheld;
};

}  // namespace talvo::testing
