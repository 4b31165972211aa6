// Both ends of a HotSync link over each transport: the opening exchange, requests answered in
// turn, and the desktop's end refusing a damaged frame, a reply to another request and a
// silent handheld, each within its deadline and with what was wrong.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "link/dlp_requests.h"
#include "link/hotsync_link.h"

namespace talvo {
namespace {

// Runs a DesktopLink and a HandheldLink against each other in one process, over a pseudo-terminal
// pair for the serial transport and a Unix socket pair for the other two. The fixture keeps the
// desktop's end on the test thread and gives the handheld's end to a second thread, because the
// two sides answer each other and neither could finish alone. What the handheld's thread writes,
// such as handheld_opened_, may be read only after it is joined. The desktop's link has to go
// before that join, or a handheld still waiting for a request would hold it up until its own
// deadline.
struct Ends {
    UniqueFd desktop;
    UniqueFd handheld;
};

// Uses EXPECT because gtest's ASSERT macros can't return from a function that yields a value; a
// failed call is recorded and the caller still gets its Ends. For the terminal pair the desktop
// holds the master side and the handheld the slave.
Ends connected_ends(LinkTransport transport) {
    int fds[2] = {-1, -1};
    if (transport == LinkTransport::serial) {
        EXPECT_EQ(::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
    } else {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    }
    return Ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// gtest accepts only letters, digits and underscores in these names and needs them to differ, so a
// new transport wants its own case: two falling through to "Unknown" would clash.
std::string transport_test_name(const ::testing::TestParamInfo<LinkTransport>& param) {
    switch (param.param) {
        case LinkTransport::netsync:
            return "NetSync";
        case LinkTransport::serial:
            return "SerialTty";
        case LinkTransport::serial_socket:
            return "SerialNet";
    }
    return "Unknown";
}

class HotSyncLinkTest : public ::testing::TestWithParam<LinkTransport> {
  protected:
    // Opens both ends, the handheld's in a thread that then runs handheld_side.
    void open_both(int desktop_timeout_ms, std::function<void(HandheldLink&)> handheld_side) {
        Ends ends = connected_ends(GetParam());
        LinkOptions handheld_options;
        // Fixed and longer than the 400 ms some tests give the desktop, so that in those the
        // desktop is the first to give up.
        handheld_options.timeout_ms = 5000;
        // The lambda is mutable so that it can move its descriptor on into open. The previous
        // thread must be joined before this assignment: assigning over a joinable std::thread ends
        // the process.
        handheld_ = std::thread([fd = std::move(ends.handheld), handheld_options,
                                 side = std::move(handheld_side), this]() mutable {
            std::unique_ptr<HandheldLink> link;
            handheld_opened_ =
                HandheldLink::open(std::move(fd), "handheld", GetParam(), handheld_options, link);
            if (handheld_opened_) {
                side(*link);
            }
        });
        LinkOptions options;
        options.timeout_ms = desktop_timeout_ms;
        desktop_opened_ =
            DesktopLink::open(std::move(ends.desktop), "desktop", GetParam(), options, desktop_);
    }

    // Has to stand being called twice, since one test also calls it between rounds. The second
    // time desktop_ is already null and the thread no longer joinable.
    void TearDown() override {
        desktop_.reset();  // the handheld's wait ends with the link
        if (handheld_.joinable()) {
            handheld_.join();
        }
    }

    std::thread handheld_;
    Status handheld_opened_;
    Status desktop_opened_;
    std::unique_ptr<DesktopLink> desktop_;
};

// A handheld that answers every request with a user name, as many times as asked.
void answer_user_info(HandheldLink& link, int requests) {
    for (int i = 0; i < requests; ++i) {
        DlpRequest request;
        if (!link.next_request(request)) {
            return;
        }
        DlpUserInfo user;
        // The count makes each answer different, so a reply delivered out of turn shows up as the
        // wrong name.
        user.user_name = "Dr Okafor " + std::to_string(i);
        DlpResponse response;
        response.function = request.function;
        response.arguments = dlp_response_arguments(user);
        if (!link.respond(response)) {
            return;
        }
    }
}

TEST_P(HotSyncLinkTest, RequestsAreAnsweredInTurn) {
    open_both(5000, [](HandheldLink& link) { answer_user_info(link, 300); });
    ASSERT_TRUE(desktop_opened_) << desktop_opened_.message();
    // More requests than transaction ids, so the ids wrap around.
    for (int i = 0; i < 300; ++i) {
        DlpResponse response;
        ASSERT_TRUE(desktop_->call(dlp_request(DlpReadUserInfoRequest{}), response)) << i;
        DlpUserInfo user;
        ASSERT_TRUE(dlp_parse(response, user));
        EXPECT_EQ(user.user_name, "Dr Okafor " + std::to_string(i));
        // Sent after calls 0, 100 and 200. A keep-alive must not reach the handheld as a request:
        // if the first one did, it would use up answer 1 and the next call would get "Dr Okafor
        // 2".
        if (i % 100 == 0) {
            EXPECT_TRUE(desktop_->keep_alive());
        }
    }
    EXPECT_FALSE(desktop_->broken());
}

TEST_P(HotSyncLinkTest, AnUnknownRequestStillReachesTheHandheld) {
    DlpFunction seen = DlpFunction::read_sys_info;
    open_both(5000, [&seen](HandheldLink& link) {
        DlpRequest request;
        if (link.next_request(request)) {
            seen = request.function;
            DlpResponse response;
            response.function = request.function;
            response.error = static_cast<std::uint16_t>(DlpError::not_supported);
            (void)link.respond(response);
        }
    });
    ASSERT_TRUE(desktop_opened_) << desktop_opened_.message();
    DlpRequest odd;
    odd.function = static_cast<DlpFunction>(0x5e);
    DlpResponse response;
    // The call itself succeeds: an error code the handheld puts in its response is an answer, not
    // a failure of the link.
    ASSERT_TRUE(desktop_->call(odd, response));
    EXPECT_EQ(response.error, static_cast<std::uint16_t>(DlpError::not_supported));
    // Joined here because seen is written in the handheld's thread. The thread ends by itself
    // after one answer, so the desktop's link can stay open meanwhile.
    handheld_.join();
    EXPECT_EQ(static_cast<int>(seen), 0x5e);
}

struct BadReply {
    const char* name;
    std::function<void(HandheldLink&, const DlpRequest&)> answer;
    const char* said;  // in the desktop's message
};

TEST_P(HotSyncLinkTest, ABadReplyEndsTheLinkWithWhatWasWrong) {
    const bool netsync = GetParam() == LinkTransport::netsync;
    // The same damage is reported differently: NetSync is expected to complain of a frame's
    // length, the two serial transports of the CRC.
    const BadReply cases[] = {
        {"damaged frame",
         [](HandheldLink& link, const DlpRequest& request) {
             DlpResponse response;
             response.function = request.function;
             (void)link.respond_damaged(response);
         },
         netsync ? "larger than the limit" : "CRC"},
        {"reply to another request",
         [](HandheldLink& link, const DlpRequest&) {
             // The request was for system information, so a well-formed reply naming another
             // function must still be refused.
             DlpResponse response;
             response.function = DlpFunction::read_storage_info;
             (void)link.respond(response);
         },
         "function"},
        {"silent handheld", [](HandheldLink&, const DlpRequest&) {}, "fell silent"},
    };
    for (const BadReply& bad : cases) {
        SCOPED_TRACE(bad.name);
        open_both(400, [&bad](HandheldLink& link) {
            DlpRequest request;
            if (link.next_request(request)) {
                bad.answer(link, request);
                // Stay on the link until the desktop gives up on it.
                DlpRequest more;
                (void)link.next_request(more);
            }
        });
        ASSERT_TRUE(desktop_opened_) << desktop_opened_.message();
        DlpResponse response;
        Status called = desktop_->call(dlp_request(DlpReadSysInfoRequest{}), response);
        EXPECT_FALSE(called);
        EXPECT_NE(called.message().find(bad.said), std::string::npos) << called.message();
        EXPECT_TRUE(desktop_->broken());
        // Joins this round's thread and drops the broken link, so that the next open_both starts
        // with a fresh pair.
        TearDown();
    }
}

// Runs each TEST_P above once per transport, under names such as
// Transports/HotSyncLinkTest.RequestsAreAnsweredInTurn/SerialTty.
INSTANTIATE_TEST_SUITE_P(Transports, HotSyncLinkTest,
                         ::testing::Values(LinkTransport::netsync, LinkTransport::serial,
                                           LinkTransport::serial_socket),
                         transport_test_name);

TEST(HotSyncLinkOpening, GarbageBeforeTheHandshakeEndsTheConnection) {
    for (LinkTransport transport : {LinkTransport::netsync, LinkTransport::serial_socket}) {
        SCOPED_TRACE(link_transport_name(transport));
        Ends ends = connected_ends(transport);
        // Written before anything reads, on the same thread, so all 5000 bytes have to fit in the
        // socket's buffer. The handheld's end stays open, so the failure can't come from a closed
        // peer.
        const std::string garbage(5000, 'G');
        ASSERT_EQ(::write(ends.handheld.get(), garbage.data(), garbage.size()),
                  static_cast<ssize_t>(garbage.size()));
        LinkOptions options;
        options.timeout_ms = 400;
        std::unique_ptr<DesktopLink> link;
        Status opened =
            DesktopLink::open(std::move(ends.desktop), "desktop", transport, options, link);
        EXPECT_FALSE(opened);
        EXPECT_EQ(link, nullptr);
    }
}

}  // namespace
}  // namespace talvo
