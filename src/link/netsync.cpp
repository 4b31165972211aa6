/*
 * Frames NetSync datagrams over a LinkStream and runs both sides of the opening handshake. A
 * datagram is a header with type, transaction id and big-endian length, followed by the payload;
 * netsync_write builds it and read_until takes it apart, passing over keep-alives. The handshake
 * functions exchange the fixed arrays below in strict turn, and each array serves both as what one
 * end sends and as the pattern the other end checks against. They must finish before the stream
 * carries DLP messages.
 */
#include "link/netsync.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/big_endian.h"
#include "link/link_text.h"

namespace talvo {

namespace {

// The opening exchange. The handheld speaks first; the desktop answers its first two
// datagrams with fixed bytes, and the handheld's third ends the exchange. What the handheld
// sends varies between models in its body, so the desktop checks the leading byte and length
// of each, and the handheld checks the same of the replies.
constexpr unsigned char kHandheldHello[22] = {
    0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00,
    0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
constexpr unsigned char kDesktopReply1[50] = {
    0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
    0x24, 0xff, 0xff, 0xff, 0xff, 0x3c, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xc0, 0xa8, 0xa5, 0x1f, 0x04, 0x27, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
constexpr unsigned char kHandheldSecond[50] = {
    0x92, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
    0x24, 0xff, 0xff, 0xff, 0xff, 0x00, 0x3c, 0x00, 0x3c, 0x40, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0xc0, 0xa8, 0xa5, 0x1e, 0x04, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
constexpr unsigned char kDesktopReply2[46] = {
    0x13, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0xff, 0xff,
    0xff, 0xff, 0x00, 0x3c, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// The desktop sends nothing in return for this one, so its own first request is the next thing on
// the stream.
constexpr unsigned char kHandheldDone[8] = {0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The transaction id of the handheld's first datagram, and the one a desktop answers a hello
// that came without its header with.
constexpr std::uint8_t kHandshakeFirstTransaction = 0xff;
constexpr std::uint8_t kBareHelloTransaction = 0x01;

Status protocol_error(const LinkStream& stream, std::string reason) {
    return Status::with_reason("read", stream.name(), std::move(reason), EPROTO);
}

// Fails unless a handshake datagram has the size and leading byte expected of it.
Status expect_handshake(const LinkStream& stream, const NetSyncDatagram& got,
                        std::span<const unsigned char> expected, const char* which) {
    // The size is compared first, so an empty payload is never indexed. expected is one of the
    // arrays above and so is not empty.
    if (got.payload.size() == expected.size() && got.payload[0] == expected[0]) {
        return Status::ok();
    }
    // A wrong hello reads, for example, "unexpected handshake bytes: the handheld's first datagram
    // was 3 bytes starting 0x41, not 22 bytes starting 0x90". With an empty payload the part about
    // its first byte is left out.
    std::string reason = std::string("unexpected handshake bytes: the ") + which + " was " +
                         std::to_string(got.payload.size()) + " bytes";
    if (!got.payload.empty()) {
        reason += " starting " + hex_byte(got.payload[0]);
    }
    reason +=
        ", not " + std::to_string(expected.size()) + " bytes starting " + hex_byte(expected[0]);
    return protocol_error(stream, std::move(reason));
}

}  // namespace

// Ids run from 1 to 0xfe and then start at 1 again. 0xff also leads to 1, which is how the
// handheld's handshake goes from 0xff to 1 and 2.
std::uint8_t netsync_next_transaction(std::uint8_t id) {
    return id >= 0xfe ? 1 : static_cast<std::uint8_t>(id + 1);
}

Status netsync_encode(std::uint8_t transaction_id, std::span<const unsigned char> payload,
                      std::vector<unsigned char>& out) {
    // Uses the same limit as the reader, so what is encoded here is not refused for its size at
    // the other end. On failure out is left as it was.
    if (payload.size() > kNetSyncMaxPayload) {
        return Status::with_reason("write", "NetSync",
                                   "a datagram of " + std::to_string(payload.size()) +
                                       " bytes is larger than the limit " +
                                       std::to_string(kNetSyncMaxPayload),
                                   EMSGSIZE);
    }
    out.resize(kNetSyncHeaderSize + payload.size());
    out[0] = kNetSyncTypeData;
    out[1] = transaction_id;
    // High byte first: a payload of 300 bytes is written as 00 00 01 2c.
    put_be32(out.data() + 2, static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + kNetSyncHeaderSize);
    return Status::ok();
}

Status netsync_write(LinkStream& stream, std::uint8_t transaction_id,
                     std::span<const unsigned char> payload, int timeout_ms) {
    std::vector<unsigned char> bytes;
    if (Status encoded = netsync_encode(transaction_id, payload, bytes); !encoded) {
        // netsync_encode does not know the link and names its error "NetSync"; the reason and
        // error number are kept, and the link's own name is put in.
        return Status::with_reason("write", stream.name(), encoded.reason(), encoded.error());
    }
    // Header and payload go out in a single call. With TCP_NODELAY set on the stream, separate
    // writes could travel as separate packets.
    return stream.write_all(bytes.data(), bytes.size(), timeout_ms);
}

namespace {

// Reads a datagram within the deadline (milliseconds on the monotonic clock). A desktop at the
// start of the exchange also takes a first datagram that came without its header, as some
// handhelds send it: its leading byte, the hello's, cannot begin a header.
Status read_until(LinkStream& stream, NetSyncDatagram& out, long long deadline,
                  bool allow_bare_hello) {
    // Only a keep-alive leads to another pass. The deadline is fixed, so a peer that sends nothing
    // but keep-alives still runs into the timeout.
    for (;;) {
        unsigned char header[kNetSyncHeaderSize];
        long long left = deadline - monotonic_ms();
        // The first byte is read alone because it decides what follows, a header or a bare hello.
        // A deadline already past becomes a timeout of 0, which still accepts bytes that have
        // arrived.
        if (Status read = stream.read_exact(header, 1, left > 0 ? static_cast<int>(left) : 0);
            !read) {
            return read;
        }
        // The byte just read is the first of the hello's 22, so 21 remain. The result looks like a
        // datagram that had a header, and the caller checks it in the same way.
        if (allow_bare_hello && header[0] == kHandheldHello[0]) {
            out.transaction_id = kBareHelloTransaction;
            out.payload.assign(sizeof kHandheldHello, 0);
            out.payload[0] = header[0];
            left = deadline - monotonic_ms();
            return stream.read_exact(out.payload.data() + 1, out.payload.size() - 1,
                                     left > 0 ? static_cast<int>(left) : 0);
        }
        left = deadline - monotonic_ms();
        if (Status read = stream.read_exact(header + 1, kNetSyncHeaderSize - 1,
                                            left > 0 ? static_cast<int>(left) : 0);
            !read) {
            return read;
        }
        const std::uint32_t length = get_be32(header + 2);
        if (header[0] == kNetSyncTypeTickle) {
            // Its payload would otherwise stay in the stream and be read as the next header.
            if (length != 0) {
                return protocol_error(stream, "NetSync keep-alive frame carries " +
                                                  std::to_string(length) + " bytes");
            }
            continue;
        }
        if (header[0] != kNetSyncTypeData) {
            return protocol_error(stream, "NetSync frame of unknown type " + hex_byte(header[0]));
        }
        // Checked before the payload is allocated, since the four length bytes can announce up to
        // 4 GiB.
        if (length > kNetSyncMaxPayload) {
            return protocol_error(stream, "NetSync frame of " + std::to_string(length) +
                                              " bytes is larger than the limit " +
                                              std::to_string(kNetSyncMaxPayload));
        }
        out.transaction_id = header[1];
        out.payload.assign(length, 0);
        // An empty datagram is complete with its header. It counts as a successful read, and the
        // caller decides whether it is acceptable.
        if (length == 0) {
            return Status::ok();
        }
        left = deadline - monotonic_ms();
        return stream.read_exact(out.payload.data(), length, left > 0 ? static_cast<int>(left) : 0);
    }
}

}  // namespace

Status netsync_read(LinkStream& stream, NetSyncDatagram& out, int timeout_ms) {
    // Bare hellos are not accepted here, so a frame starting with 0x90 is refused as an unknown
    // type.
    return read_until(stream, out, monotonic_ms() + timeout_ms, false);
}

// Each of the three reads and two writes gets the full timeout_ms, so with 30000 a slow handheld
// can take up to 150 seconds in all.
Status netsync_accept_handshake(LinkStream& stream, int timeout_ms) {
    NetSyncDatagram got;
    if (Status read = read_until(stream, got, monotonic_ms() + timeout_ms, true); !read) {
        return read;
    }
    if (Status ok = expect_handshake(stream, got, kHandheldHello, "handheld's first datagram");
        !ok) {
        return ok;
    }
    // The reply carries the id of the datagram it answers: 0xff for a hello sent with 0xff, or 1
    // for a bare one. It has to be sent before the next read, which overwrites got.
    if (Status sent = netsync_write(stream, got.transaction_id, kDesktopReply1, timeout_ms);
        !sent) {
        return sent;
    }
    if (Status read = netsync_read(stream, got, timeout_ms); !read) {
        return read;
    }
    if (Status ok = expect_handshake(stream, got, kHandheldSecond, "handheld's second datagram");
        !ok) {
        return ok;
    }
    if (Status sent = netsync_write(stream, got.transaction_id, kDesktopReply2, timeout_ms);
        !sent) {
        return sent;
    }
    if (Status read = netsync_read(stream, got, timeout_ms); !read) {
        return read;
    }
    return expect_handshake(stream, got, kHandheldDone, "handheld's last datagram");
}

// Sends three datagrams with the ids 0xff, 1 and 2, and waits for a reply after the first two. The
// replies are checked for size and leading byte, not for their ids.
Status netsync_start_handshake(LinkStream& stream, int timeout_ms) {
    std::uint8_t id = kHandshakeFirstTransaction;
    NetSyncDatagram got;
    if (Status sent = netsync_write(stream, id, kHandheldHello, timeout_ms); !sent) {
        return sent;
    }
    if (Status read = netsync_read(stream, got, timeout_ms); !read) {
        return read;
    }
    if (Status ok = expect_handshake(stream, got, kDesktopReply1, "desktop's first reply"); !ok) {
        return ok;
    }
    id = netsync_next_transaction(id);
    if (Status sent = netsync_write(stream, id, kHandheldSecond, timeout_ms); !sent) {
        return sent;
    }
    if (Status read = netsync_read(stream, got, timeout_ms); !read) {
        return read;
    }
    if (Status ok = expect_handshake(stream, got, kDesktopReply2, "desktop's second reply"); !ok) {
        return ok;
    }
    id = netsync_next_transaction(id);
    // Success means only that the last datagram was written. If the desktop refuses it, the
    // handheld finds out when it reads the first request.
    return netsync_write(stream, id, kHandheldDone, timeout_ms);
}

}  // namespace talvo
