// PADP between the two ends: messages of every fragment shape both ways over a socket pair and
// a pseudo-terminal, a lost ack made good by the resend, a silent peer failing in time, and
// malformed fragments refused with their messages.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/big_endian.h"
#include "link/padp_header.h"
#include "link/padp_session.h"
#include "link/slp_link.h"
#include "serial_pair.h"

namespace talvo {
namespace {

using testing::LinkKind;
using testing::SerialPair;

// Runs PadpSession over SlpLink and the two streams of a SerialPair, checking what reaches the
// caller and what crosses the wire. The round-trip test has a session at both ends, the handheld's
// in a thread, because send waits for an acknowledgement that the other side must be reading to
// give. The other tests keep a session on the desktop alone and play the handheld through a bare
// SlpLink, or leave it mute, so they decide which fragments and acks exist.
constexpr PadpOptions kQuick{200, 3, 2000, kPadpDefaultMessageLimit};

// The low byte of i * 31 repeats after 256 bytes, so i >> 8 is mixed in to make neighbouring
// blocks differ and a swapped fragment show. With seed 1, byte 0 is 1, while byte 256 is the low
// byte of 7937 ^ 1, which is 0.
std::vector<unsigned char> pattern(std::size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 31 + seed) ^ (i >> 8));
    }
    return bytes;
}

class PadpBothWays : public ::testing::TestWithParam<LinkKind> {};

TEST_P(PadpBothWays, MessagesOfEveryFragmentShapeArriveWhole) {
    // The sizes straddle the one-fragment boundary, and 5 * kPadpMaxFragment + 17 needs at least
    // six fragments. The last equals the limit in kQuick and must still be accepted.
    const std::size_t sizes[] = {0,
                                 1,
                                 kPadpMaxFragment - 1,
                                 kPadpMaxFragment,
                                 kPadpMaxFragment + 1,
                                 5 * kPadpMaxFragment + 17,
                                 kPadpDefaultMessageLimit};
    SerialPair pair(GetParam());
    SlpLink desktop_link(*pair.desktop);
    SlpLink handheld_link(*pair.handheld);
    PadpSession desktop(desktop_link, PadpSide::desktop, kQuick);
    PadpSession handheld(handheld_link, PadpSide::handheld, kQuick);

    // The handheld echoes each message back, reversed, as a request's answer.
    std::thread peer([&] {
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            std::vector<unsigned char> request;
            Status got = handheld.receive(request);
            EXPECT_TRUE(got) << got.message();
            std::vector<unsigned char> answer(request.rbegin(), request.rend());
            Status sent = handheld.send(answer.data(), answer.size());
            EXPECT_TRUE(sent) << sent.message();
        }
    });
    std::uint8_t previous_xid = 0;
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::vector<unsigned char> request = pattern(size, static_cast<unsigned>(size));
        Status sent = desktop.send(request.data(), request.size());
        ASSERT_TRUE(sent) << sent.message();
        std::vector<unsigned char> answer;
        Status got = desktop.receive(answer);
        ASSERT_TRUE(got) << got.message();
        EXPECT_EQ(answer, std::vector<unsigned char>(request.rbegin(), request.rend()));
        // The answer carries the request's transaction id; each request takes a new one.
        EXPECT_NE(desktop.last_received_xid(), previous_xid);
        // A new request's id has to skip both the wakeup id and zero.
        EXPECT_NE(desktop.last_received_xid(), kPadpWakeupXid);
        EXPECT_NE(desktop.last_received_xid(), 0);
        previous_xid = desktop.last_received_xid();
    }
    // The thread uses handheld and sizes by reference, so it must end before they go out of scope.
    peer.join();
}

INSTANTIATE_TEST_SUITE_P(Links, PadpBothWays,
                         ::testing::Values(LinkKind::socket_pair, LinkKind::pseudo_terminal),
                         testing::link_kind_name);

// A frame of PADP header fields and data, as a peer written by hand sends it.
std::vector<unsigned char> fragment(std::uint8_t type, std::uint8_t flags, std::uint16_t size,
                                    std::size_t data_size) {
    // The size field and the real data length are set apart, so a fragment can lie: size 3 with
    // data_size 5 announces three bytes and carries five.
    std::vector<unsigned char> body(kPadpHeaderSize + data_size, 0x5A);
    body[0] = type;
    body[1] = flags;
    // In a first fragment this field holds the whole message's length, in a later one the offset
    // of its data. It goes out high byte first, so 1200 becomes 04 B0.
    put_be16(body.data() + 2, size);
    return body;
}

// Goes around PadpSession, so nothing waits for an ack or resends. Apart from xid the address
// keeps its defaults, which give the frame the PADP type.
Status send_raw(SlpLink& link, std::uint8_t xid, const std::vector<unsigned char>& body) {
    SlpAddress address;
    address.xid = xid;
    return link.write_frame(address, body.data(), body.size(), 1000);
}

TEST(Padp, ALostAckIsMadeGoodByTheResend) {
    SerialPair pair;
    SlpLink desktop_link(*pair.desktop);
    SlpLink handheld_link(*pair.handheld);
    PadpSession desktop(desktop_link, PadpSide::desktop, kQuick);

    // A bare SlpLink acknowledges nothing by itself, so reading the first frame and staying quiet
    // is enough to make the desktop send again.
    std::thread handheld([&] {
        SlpFrame first;
        ASSERT_TRUE(handheld_link.read_frame(first, 1000));  // its ack is "lost"
        SlpFrame again;
        ASSERT_TRUE(handheld_link.read_frame(again, 1000));
        // The resend must match in body and transaction id, since that is how a receiver can tell
        // a repeat from a new message.
        EXPECT_EQ(again.body, first.body);
        EXPECT_EQ(again.address.xid, first.address.xid);
        // The ack is the fragment's own header with the type changed, keeping its flags and size
        // and dropping the data.
        std::vector<unsigned char> ack(again.body.begin(), again.body.begin() + kPadpHeaderSize);
        ack[0] = kPadpAck;
        ASSERT_TRUE(send_raw(handheld_link, again.address.xid, ack));
    });
    const std::vector<unsigned char> message = pattern(10, 1);
    Status sent = desktop.send(message.data(), message.size());
    EXPECT_TRUE(sent) << sent.message();
    handheld.join();
}

TEST(Padp, AResentFragmentIsAcknowledgedAgainAndDeliveredOnce) {
    SerialPair pair;
    SlpLink desktop_link(*pair.desktop);
    SlpLink handheld_link(*pair.handheld);
    PadpSession desktop(desktop_link, PadpSide::desktop, kQuick);
    const std::vector<unsigned char> whole = fragment(kPadpData, kPadpFirst | kPadpLast, 3, 3);
    // The handheld sends a message twice (it missed the ack), then a tickle, then the next one.
    ASSERT_TRUE(send_raw(handheld_link, 9, whole));
    ASSERT_TRUE(send_raw(handheld_link, 9, whole));
    ASSERT_TRUE(send_raw(handheld_link, 9, fragment(kPadpTickle, 0, 0, 0)));
    ASSERT_TRUE(send_raw(handheld_link, 10, fragment(kPadpData, kPadpFirst | kPadpLast, 2, 2)));
    std::vector<unsigned char> message;
    ASSERT_TRUE(desktop.receive(message));
    EXPECT_EQ(message.size(), 3u);
    // The repeat of message 9 and the tickle are still queued ahead of message 10, so this call
    // has to pass over both before it delivers two bytes.
    ASSERT_TRUE(desktop.receive(message));
    EXPECT_EQ(message.size(), 2u);
    EXPECT_EQ(desktop.last_received_xid(), 10);
    // Two acks for the first message, one for the second.
    SlpFrame ack;
    // The order also shows that the tickle gets no ack: one would arrive third, carrying 9 instead
    // of 10.
    for (std::uint8_t xid : {9, 9, 10}) {
        ASSERT_TRUE(handheld_link.read_frame(ack, 1000));
        EXPECT_EQ(ack.body[0], kPadpAck);
        EXPECT_EQ(ack.address.xid, xid);
    }
}

TEST(Padp, APeerThatFallsSilentFailsWithinTheDeadline) {
    SerialPair pair;
    SlpLink desktop_link(*pair.desktop);
    // The handheld stream stays open but unread, so the failure is a timeout and not a closed
    // link. The limit of 1024 does not stop the send of 2000 bytes.
    PadpSession desktop(desktop_link, PadpSide::desktop, PadpOptions{50, 3, 100, 1024});
    const std::vector<unsigned char> message = pattern(2000, 3);

    long long began = monotonic_ms();
    Status sent = desktop.send(message.data(), message.size());
    EXPECT_EQ(sent.error(), ETIMEDOUT);
    EXPECT_EQ(sent.message(), "send desktop: the handheld did not acknowledge");
    std::vector<unsigned char> received;
    Status got = desktop.receive(received);
    EXPECT_EQ(got.error(), ETIMEDOUT);
    // The bound covers the failed send and the failed receive together.
    EXPECT_LT(monotonic_ms() - began, 2000);
}

struct MalformedMessage {
    const char* name;
    std::vector<std::vector<unsigned char>> fragments;
    int error;
    const char* message;
};

// Each case must fail at its own check. Data of 1000 and then 100 bytes ends at 1100 of 1200, and
// a second fragment at 900 misses the expected 1000. The message of 2000 is refused on its
// announced size, as just 1000 bytes of it are sent.
TEST(Padp, RefusesMalformedMessagesWithTheirMessages) {
    const MalformedMessage cases[] = {
        {"fragment larger than announced",
         {fragment(kPadpData, kPadpFirst | kPadpLast, 3, 5)},
         kPadpProtocolError,
         "read desktop: PADP fragment of 5 bytes larger than announced (3 left of 3)"},
        {"message over the limit",
         {fragment(kPadpData, kPadpFirst, 2000, 1000)},
         EMSGSIZE,
         "read desktop: PADP message of 2000 bytes over the limit of 1500"},
        {"fragment at the wrong offset",
         {fragment(kPadpData, kPadpFirst, 1200, 1000), fragment(kPadpData, kPadpLast, 900, 200)},
         kPadpProtocolError,
         "read desktop: PADP fragment at offset 900 where 1000 was expected"},
        {"message shorter than announced",
         {fragment(kPadpData, kPadpFirst, 1200, 1000), fragment(kPadpData, kPadpLast, 1000, 100)},
         kPadpProtocolError,
         "read desktop: PADP message ends after 1100 of 1200 bytes"},
        {"continuation without a first fragment",
         {fragment(kPadpData, kPadpLast, 0, 4)},
         kPadpProtocolError,
         "read desktop: PADP message does not begin with a first fragment"},
        {"header cut short",
         {{kPadpData, kPadpFirst}},
         kPadpProtocolError,
         "read desktop: PADP header cut short"},
        {"abort",
         {fragment(kPadpAbort, 0, 0, 0)},
         kPadpAborted,
         "receive desktop: PADP exchange aborted by the peer"},
        {"unknown type",
         {fragment(0x33, 0, 0, 0)},
         kPadpProtocolError,
         "read desktop: unknown PADP fragment type 51"},
    };
    for (const MalformedMessage& c : cases) {
        SCOPED_TRACE(c.name);
        SerialPair pair;
        SlpLink desktop_link(*pair.desktop);
        SlpLink handheld_link(*pair.handheld);
        // The limit of 1500 lets the 1200-byte messages through to the offset and length checks
        // and stops the one of 2000.
        PadpSession desktop(desktop_link, PadpSide::desktop, PadpOptions{200, 3, 300, 1500});
        for (const std::vector<unsigned char>& body : c.fragments) {
            // Both fragments of a two-part case carry the same id, so the second counts as a
            // continuation of the first.
            ASSERT_TRUE(send_raw(handheld_link, 5, body));
        }
        std::vector<unsigned char> message;
        Status got = desktop.receive(message);
        EXPECT_EQ(got.error(), c.error);
        EXPECT_EQ(got.message(), c.message);
    }
}

}  // namespace
}  // namespace talvo
