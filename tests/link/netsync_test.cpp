// NetSync over a socket pair: the opening exchange between both sides and against the fixed
// bytes a handheld sends and expects, datagrams in both directions, a silent peer, and frames
// that end the connection with what was wrong.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/big_endian.h"
#include "link/link_stream.h"
#include "link/netsync.h"

namespace talvo {
namespace {

using Bytes = std::vector<unsigned char>;

// Two streams joined back to back: what one writes the other reads. A test can hand either end to
// the code under test and play the other side with raw bytes.
struct Pair {
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        desktop = std::make_unique<LinkStream>(UniqueFd(fds[0]), "desktop");
        handheld = std::make_unique<LinkStream>(UniqueFd(fds[1]), "handheld");
    }
    // A failed ASSERT here leaves only send_raw, not the test that called it, which then goes on
    // to fail at its next read.
    void send_raw(const Bytes& bytes) const {
        ASSERT_TRUE(handheld->write_all(bytes.data(), bytes.size(), 1000));
    }
    // Takes exactly count bytes and leaves the rest in the stream, so a surplus byte from one
    // reply would shift the next comparison. If the read fails, the buffer still comes back at
    // full size and the caller's comparison runs on whatever it holds.
    Bytes receive_raw(LinkStream& stream, std::size_t count) const {
        Bytes got(count);
        EXPECT_TRUE(stream.read_exact(got.data(), count, 1000));
        return got;
    }
    std::unique_ptr<LinkStream> desktop;
    std::unique_ptr<LinkStream> handheld;
};

// Lays out the six-byte header by hand: type, transaction id, then the payload's length as a
// big-endian 32-bit number. frame(0x01, 0x02, kDone) gives 01 02 00 00 00 08 and then the 8 bytes
// of kDone. Because it doesn't go through netsync_encode, a mistake in the encoder can't cancel
// itself out in the expected bytes.
Bytes frame(unsigned char type, unsigned char id, const Bytes& payload) {
    Bytes bytes(6 + payload.size());
    bytes[0] = type;
    bytes[1] = id;
    put_be32(bytes.data() + 2, static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), bytes.begin() + 6);
    return bytes;
}

// What a handheld sends and a desktop answers, as the public descriptions of NetSync record them.
const Bytes kHello = {0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00,
                      0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The exchange alternates: kHello is answered by kReply1, kSecond by kReply2, and kDone closes it
// without an answer.
const Bytes kReply1 = {0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
                       0x24, 0xff, 0xff, 0xff, 0xff, 0x3c, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0xc0, 0xa8, 0xa5, 0x1f, 0x04, 0x27, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kSecond = {0x92, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
                       0x24, 0xff, 0xff, 0xff, 0xff, 0x00, 0x3c, 0x00, 0x3c, 0x40, 0x00, 0x00, 0x00,
                       0x01, 0x00, 0x00, 0x00, 0xc0, 0xa8, 0xa5, 0x1e, 0x04, 0x01, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kReply2 = {0x13, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00,
                       0x00, 0x20, 0xff, 0xff, 0xff, 0xff, 0x00, 0x3c, 0x00, 0x3c, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kDone = {0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(NetSync, BothSidesOpenTheSessionAndExchangeDatagrams) {
    Pair link;
    Status handheld_side;
    // Each side's handshake waits for the other's datagrams, so one of them needs its own thread.
    std::thread handheld([&] {
        handheld_side = netsync_start_handshake(*link.handheld, 2000);
        if (!handheld_side) {
            return;
        }
        NetSyncDatagram request;
        handheld_side = netsync_read(*link.handheld, request, 2000);
        if (handheld_side) {
            // Echoing the record with one byte added shows that the payload arrived whole and that
            // the answer was made from it: 64000 bytes go out and 64001 come back, the last being
            // 0x80.
            Bytes answer = request.payload;
            answer.push_back(0x80);
            handheld_side = netsync_write(*link.handheld, request.transaction_id, answer, 2000);
        }
    });
    Status desktop_side = netsync_accept_handshake(*link.desktop, 2000);
    Bytes record(64000, 0x5a);
    // Each step runs only if the one before succeeded, which keeps the first failure's message.
    // There is no ASSERT before the join, since returning with the thread still joinable would end
    // the process. If the desktop stops early, the handheld's own 2000 ms deadlines let the join
    // finish.
    if (desktop_side) {
        desktop_side = netsync_write(*link.desktop, 7, record, 2000);
    }
    NetSyncDatagram answer;
    if (desktop_side) {
        desktop_side = netsync_read(*link.desktop, answer, 2000);
    }
    handheld.join();
    ASSERT_TRUE(handheld_side) << handheld_side.message();
    ASSERT_TRUE(desktop_side) << desktop_side.message();
    EXPECT_EQ(answer.transaction_id, 7);
    ASSERT_EQ(answer.payload.size(), record.size() + 1);
    EXPECT_EQ(answer.payload.back(), 0x80);
}

TEST(NetSync, DesktopAnswersTheHandheldsBytesWithTheFixedReplies) {
    // A handheld's first datagram may come with or without the six-byte header, and the desktop
    // has to take both.
    for (bool bare_hello : {false, true}) {
        SCOPED_TRACE(bare_hello ? "hello without its header" : "hello in a frame");
        Pair link;
        Status desktop_side;
        std::thread desktop([&] { desktop_side = netsync_accept_handshake(*link.desktop, 2000); });
        link.send_raw(bare_hello ? kHello : frame(0x01, 0xff, kHello));
        // The reply carries the framed hello's id, 0xff. A bare hello has no header to take an id
        // from, and its reply is expected under 0x01.
        EXPECT_EQ(link.receive_raw(*link.handheld, 6 + kReply1.size()),
                  frame(0x01, bare_hello ? 0x01 : 0xff, kReply1));
        link.send_raw(frame(0x01, 0x01, kSecond));
        EXPECT_EQ(link.receive_raw(*link.handheld, 6 + kReply2.size()), frame(0x01, 0x01, kReply2));
        // Nothing is read after this: the desktop's side returns once it has the last datagram,
        // which lets the join finish.
        link.send_raw(frame(0x01, 0x02, kDone));
        desktop.join();
        EXPECT_TRUE(desktop_side) << desktop_side.message();
    }
}

TEST(NetSync, HandheldSendsTheFixedBytesAndPassesOverKeepAlives) {
    Pair link;
    Status handheld_side;
    std::thread handheld([&] { handheld_side = netsync_start_handshake(*link.handheld, 2000); });
    EXPECT_EQ(link.receive_raw(*link.desktop, 6 + kHello.size()), frame(0x01, 0xff, kHello));
    // An empty keep-alive, type 0x02, goes out in the same write as the first reply. The handheld
    // must pass over it and still find kReply1 right behind it.
    Bytes replies = frame(0x02, 0xff, {});
    Bytes reply1 = frame(0x01, 0xff, kReply1);
    replies.insert(replies.end(), reply1.begin(), reply1.end());
    ASSERT_TRUE(link.desktop->write_all(replies.data(), replies.size(), 1000));
    // Only the hello goes out under 0xff; the handheld's next two datagrams are numbered 0x01 and
    // 0x02.
    EXPECT_EQ(link.receive_raw(*link.desktop, 6 + kSecond.size()), frame(0x01, 0x01, kSecond));
    Bytes reply2 = frame(0x01, 0x01, kReply2);
    ASSERT_TRUE(link.desktop->write_all(reply2.data(), reply2.size(), 1000));
    EXPECT_EQ(link.receive_raw(*link.desktop, 6 + kDone.size()), frame(0x01, 0x02, kDone));
    handheld.join();
    EXPECT_TRUE(handheld_side) << handheld_side.message();
}

TEST(NetSync, SilentPeerFailsWithinTheDeadline) {
    Pair link;
    long long began = monotonic_ms();
    Status silent = netsync_accept_handshake(*link.desktop, 100);
    EXPECT_EQ(silent.error(), ETIMEDOUT);
    // The lower bound catches a read that gives up early; the upper one is loose so that a slow
    // machine doesn't fail the test.
    EXPECT_GE(monotonic_ms() - began, 100);
    EXPECT_LT(monotonic_ms() - began, 5000);

    // Half a frame, then nothing: the deadline covers the whole datagram.
    link.send_raw({0x01, 0x01, 0x00, 0x00, 0x00, 0x10, 0xaa});
    // The header promises 0x10, or 16, payload bytes and only one follows. The stream can be used
    // again here because the handshake timed out without having received a byte.
    NetSyncDatagram datagram;
    EXPECT_EQ(netsync_read(*link.desktop, datagram, 100).error(), ETIMEDOUT);
}

TEST(NetSync, MalformedInputEndsTheConnectionWithItsMessage) {
    struct Case {
        const char* name;
        bool handshake;  // fed to the desktop's opening exchange, else to netsync_read
        Bytes bytes;
        int error;
        std::string message;
    };
    // The length cases send a header alone, so EPROTO shows that the length is refused before any
    // payload is awaited; otherwise the closed stream would give ECONNRESET. 0x00010401 is 66561,
    // one over the limit, and 0xffffffff must be read as unsigned. In the last case "GET / " fills
    // exactly one header: its length bytes would be far over the limit too, yet the message names
    // type 0x47, so the type is checked first.
    const std::vector<Case> cases = {
        {"short header",
         false,
         {0x01, 0x01, 0x00},
         ECONNRESET,
         "read desktop: the link was closed"},
        {"length over the limit",
         false,
         {0x01, 0x01, 0x00, 0x01, 0x04, 0x01},
         EPROTO,
         "read desktop: NetSync frame of 66561 bytes is larger than the limit 66560"},
        {"huge length",
         false,
         {0x01, 0x01, 0xff, 0xff, 0xff, 0xff},
         EPROTO,
         "read desktop: NetSync frame of 4294967295 bytes is larger than the limit 66560"},
        {"unknown type",
         false,
         {0x07, 0x01, 0x00, 0x00, 0x00, 0x00},
         EPROTO,
         "read desktop: NetSync frame of unknown type 0x07"},
        {"keep-alive with a payload",
         false,
         {0x02, 0xff, 0x00, 0x00, 0x00, 0x01, 0x00},
         EPROTO,
         "read desktop: NetSync keep-alive frame carries 1 bytes"},
        {"cut payload",
         false,
         {0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x11},
         ECONNRESET,
         "read desktop: the link was closed"},
        {"wrong handshake bytes", true, frame(0x01, 0xff, {0x91, 0x01, 0x00}), EPROTO,
         "read desktop: unexpected handshake bytes: the handheld's first datagram was 3 bytes "
         "starting 0x91, not 22 bytes starting 0x90"},
        {"garbage before the handshake",
         true,
         {'G', 'E', 'T', ' ', '/', ' '},
         EPROTO,
         "read desktop: NetSync frame of unknown type 0x47"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair link;
        // The bytes are queued first and the sending side is then shut down, so the desktop reads
        // them followed by the end of the stream. A cut frame therefore fails at once as a closed
        // link instead of waiting out the 1000 ms.
        link.send_raw(c.bytes);
        ::shutdown(link.handheld->fd(), SHUT_WR);
        NetSyncDatagram datagram;
        Status failed = c.handshake ? netsync_accept_handshake(*link.desktop, 1000)
                                    : netsync_read(*link.desktop, datagram, 1000);
        EXPECT_EQ(failed.error(), c.error);
        EXPECT_EQ(failed.message(), c.message);
    }
}

TEST(NetSync, RefusesToSendAnOversizedDatagram) {
    Bytes out;
    // One byte over the limit is refused, while exactly the limit, below, is accepted.
    Bytes big(kNetSyncMaxPayload + 1);
    Status refused = netsync_encode(1, big, out);
    EXPECT_EQ(refused.error(), EMSGSIZE);
    EXPECT_TRUE(netsync_encode(1, Bytes(kNetSyncMaxPayload), out));
    // out was also passed to the refused call, so the exact size shows that nothing from it was
    // left in front of the frame.
    EXPECT_EQ(out.size(), kNetSyncHeaderSize + kNetSyncMaxPayload);
}

TEST(NetSync, TransactionIdsSkipZeroAndTheHandshakes) {
    // The ids run from 1 to 0xfe and start again at 1: after 0xfe comes neither 0xff, which the
    // opening hello uses, nor 0.
    EXPECT_EQ(netsync_next_transaction(0xff), 1);
    EXPECT_EQ(netsync_next_transaction(0xfe), 1);
    EXPECT_EQ(netsync_next_transaction(0), 1);
    EXPECT_EQ(netsync_next_transaction(7), 8);
}

}  // namespace
}  // namespace talvo
