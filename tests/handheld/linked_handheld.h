// A handheld directory answering a desktop over a real link, for the tests: the handheld's
// end (HandheldLink and a HandheldResponder) runs in a thread of its own on one end of a
// socket pair, a TCP loopback connection or a pseudo-terminal pair, and the test is the
// desktop on the other end (DesktopLink), making DLP calls.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "handheld/handheld_responder.h"
#include "handheld/sync_manager.h"
#include "link/dlp_requests.h"
#include "link/hotsync_link.h"
#include "link/serial_port.h"

namespace talvo::testing_support {

enum class Wire {
    netsync_pair,      // NetSync over a socket pair
    netsync_loopback,  // NetSync over TCP on 127.0.0.1
    serial_pair,       // the serial stack over a socket pair
    serial_pty,        // the serial stack over a pseudo-terminal pair, with the speed change
};

inline std::string wire_name(const ::testing::TestParamInfo<Wire>& info) {
    switch (info.param) {
        case Wire::netsync_pair:
            return "NetSyncPair";
        case Wire::netsync_loopback:
            return "NetSyncLoopback";
        case Wire::serial_pair:
            return "SerialPair";
        case Wire::serial_pty:
            return "SerialPty";
    }
    return "Unknown";
}

inline LinkTransport wire_transport(Wire wire) {
    switch (wire) {
        case Wire::netsync_pair:
        case Wire::netsync_loopback:
            return LinkTransport::netsync;
        case Wire::serial_pair:
            return LinkTransport::serial_socket;
        case Wire::serial_pty:
            return LinkTransport::serial;
    }
    return LinkTransport::netsync;
}

// Two connected ends: [0] the desktop's, [1] the handheld's.
inline void connect_ends(Wire wire, UniqueFd& desktop, UniqueFd& handheld) {
    int fds[2] = {-1, -1};
    if (wire == Wire::netsync_pair || wire == Wire::serial_pair) {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    } else if (wire == Wire::serial_pty) {
        ASSERT_EQ(::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
    } else {
        UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(::listen(listener.get(), 1), 0);
        ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
        fds[1] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fds[1], reinterpret_cast<sockaddr*>(&address), size), 0);
        fds[0] = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(fds[0], 0);
    }
    desktop.reset(fds[0]);
    handheld.reset(fds[1]);
}

// Who is the desktop: the test itself making DLP calls, or libtalvosync.so attached to the
// link (the test then makes Sync Manager calls).
enum class DesktopEnd { dlp_calls, sync_manager };

class LinkedHandheld {
  public:
    static constexpr int kTimeoutMs = 5000;

    // Attaches a responder to directory and opens both ends of the link; the handheld
    // answers until EndOfSync, the link ends, or drop_at requests have come (then it closes
    // its end without answering the last).
    LinkedHandheld(const std::string& directory, Wire wire, unsigned drop_at = 0,
                   DesktopEnd desktop = DesktopEnd::dlp_calls) {
        Status attached = responder_.attach(directory);
        EXPECT_TRUE(attached) << attached.message();
        UniqueFd desktop_fd, handheld_fd;
        connect_ends(wire, desktop_fd, handheld_fd);
        LinkOptions options;
        options.timeout_ms = kTimeoutMs;
        const LinkTransport transport = wire_transport(wire);
        handheld_ =
            std::thread([this, fd = std::move(handheld_fd), transport, options, drop_at]() mutable {
                std::unique_ptr<HandheldLink> link;
                served_ = HandheldLink::open(std::move(fd), "desktop", transport, options, link);
                for (unsigned count = 1; served_; ++count) {
                    DlpRequest request;
                    served_ = link->next_request(request);
                    if (!served_ || count == drop_at) {
                        break;
                    }
                    Status sent = link->respond(responder_.answer(request));
                    if (responder_.ended()) {
                        // The desktop has said its last word: whether the answer got there
                        // before it closed the link does not matter.
                        break;
                    }
                    served_ = sent;
                }
                link.reset();
                databases_left_open_ = responder_.open_databases();
                responder_.detach();
            });
        if (desktop == DesktopEnd::sync_manager) {
            const std::int32_t kind = transport == LinkTransport::netsync ? TALVO_LINK_NETSYNC
                                      : transport == LinkTransport::serial
                                          ? TALVO_LINK_SERIAL
                                          : TALVO_LINK_SERIAL_SOCKET;
            EXPECT_EQ(TalvoSyncAttachLink(desktop_fd.release(), kind, "handheld", kTimeoutMs,
                                          kDefaultSerialSpeed),
                      SYNCERR_NONE)
                << TalvoSyncLastError();
            return;
        }
        Status opened =
            DesktopLink::open(std::move(desktop_fd), "handheld", transport, options, desktop_);
        EXPECT_TRUE(opened) << opened.message();
    }
    ~LinkedHandheld() { finish(); }

    // Ends the desktop's side (closing its end; the Sync Manager's is closed by
    // TalvoSyncDetach) and waits for the handheld's thread.
    void finish() {
        desktop_.reset();
        if (handheld_.joinable()) {
            handheld_.join();
        }
    }

    // The handheld's answer to request; a failure of the link fails the test.
    DlpResponse call(const DlpRequest& request) {
        DlpResponse response;
        if (desktop_ == nullptr) {
            ADD_FAILURE() << "no link";
            return response;
        }
        Status done = desktop_->call(request, response);
        EXPECT_TRUE(done) << done.message();
        return response;
    }

    template <typename Request>
    DlpResponse call(const Request& fields) {
        return call(dlp_request(fields));
    }

    // Calls, expects success, and parses the answer as T.
    template <typename T, typename Request>
    T get(const Request& fields) {
        DlpResponse response = call(dlp_request(fields));
        EXPECT_EQ(response.error, 0) << dlp_error_name(response.error);
        T out{};
        Status parsed = dlp_parse(response, out);
        EXPECT_TRUE(parsed) << parsed.message();
        return out;
    }

    // The DLP error of the call.
    template <typename Request>
    DlpError error_of(const Request& fields) {
        return static_cast<DlpError>(call(dlp_request(fields)).error);
    }

    DesktopLink& desktop() { return *desktop_; }
    HandheldResponder& responder() { return responder_; }
    // After finish(): how the handheld's serving ended, and what was still open.
    const Status& served() const { return served_; }
    std::size_t databases_left_open() const { return databases_left_open_; }

  private:
    HandheldResponder responder_;
    std::unique_ptr<DesktopLink> desktop_;
    std::thread handheld_;
    Status served_;
    std::size_t databases_left_open_ = 0;
};

}  // namespace talvo::testing_support
