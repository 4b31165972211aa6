/*
 * Carries SLP frames over a byte stream that may deliver them in pieces of any size. Writing
 * encodes a whole frame and hands it to the stream in one call. Reading works on a buffer that
 * outlives the call: read_frame asks fill for growing counts from start_, first the signature,
 * then the header, then the whole frame, and moves start_ past what it has used. Bytes of a
 * following frame that came along stay buffered for the next read.
 */
#include "link/slp_link.h"

#include <cerrno>
#include <cstring>

#include "base/big_endian.h"
#include "base/bounded_format.h"
#include "link/slp_crc.h"

namespace talvo {
namespace {

constexpr std::size_t kReadChunk = 4096;

// Every wait in a read shares one deadline, so a peer that trickles bytes cannot stretch the
// timeout. A deadline already past gives 0, not a negative wait.
int left_ms(long long deadline_ms) {
    long long left = deadline_ms - monotonic_ms();
    return left <= 0 ? 0 : static_cast<int>(left);
}

}  // namespace

SlpLink::SlpLink(LinkStream& stream, SlpLimits limits)
    : stream_(stream), limits_(limits), buffer_(kReadChunk) {}

Status SlpLink::write_frame(const SlpAddress& address, const unsigned char* body,
                            std::size_t body_size, int timeout_ms) {
    if (body_size > kSlpLargestBody) {
        return Status::with_reason("write", stream_.name(), "SLP body larger than 65535 bytes",
                                   EMSGSIZE);
    }
    std::vector<unsigned char> frame = encode_slp_frame(address, body, body_size);
    return stream_.write_all(frame.data(), frame.size(), timeout_ms);
}

Status SlpLink::malformed(const char* reason, int error) const {
    return Status::with_reason("read", stream_.name(), reason, error);
}

Status SlpLink::fill(std::size_t count, long long deadline_ms) {
    // Bytes already buffered satisfy the request without touching the stream, even after the
    // deadline.
    if (end_ - start_ >= count) {
        return Status::ok();
    }
    // Moving the unread bytes to the front leaves the whole buffer for them, so count fits
    // whenever it is at most the buffer's size. Pointers into the buffer taken before this are
    // stale.
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    while (end_ < count) {
        std::size_t got = 0;
        Status read = stream_.read_some(buffer_.data() + end_, buffer_.size() - end_, got,
                                        left_ms(deadline_ms));
        if (!read) {
            return read;
        }
        end_ += got;
    }
    return Status::ok();
}

Status SlpLink::read_frame(SlpFrame& frame, int timeout_ms) {
    const long long deadline = monotonic_ms() + timeout_ms;
    std::size_t skipped = 0;
    // Find the signature: a byte that does not start one is dropped, up to the limit.
    for (;;) {
        if (Status got = fill(kSlpSignatureSize, deadline); !got) {
            return got;
        }
        if (std::memcmp(buffer_.data() + start_, kSlpSignature, kSlpSignatureSize) == 0) {
            break;
        }
        ++start_;
        // With a limit of 4096, that many bytes may be dropped; the 4097th fails.
        if (++skipped > limits_.garbage_limit) {
            char reason[kTextBufferSize];
            format_bounded(reason, sizeof reason, "no SLP frame signature in %zu bytes",
                           limits_.garbage_limit);
            return malformed(reason, kSlpNoSignature);
        }
    }
    if (Status got = fill(kSlpHeaderSize, deadline); !got) {
        return got;
    }
    const unsigned char* header = buffer_.data() + start_;
    if (slp_header_checksum(header) != header[9]) {
        return malformed("bad SLP header checksum", kSlpBadFrame);
    }
    const std::size_t body_size = get_be16(header + 6);
    if (body_size > limits_.body_limit) {
        char reason[kTextBufferSize];
        format_bounded(reason, sizeof reason, "SLP frame body of %zu bytes over the limit of %zu",
                       body_size, limits_.body_limit);
        return malformed(reason, kSlpFrameTooLarge);
    }
    const std::size_t frame_size = kSlpHeaderSize + body_size + kSlpCrcSize;
    // A body of 5000 bytes, where the limit allows it, needs 5012, more than the initial 4096. The
    // buffer never shrinks again.
    if (buffer_.size() < frame_size) {
        buffer_.resize(frame_size);
    }
    if (Status got = fill(frame_size, deadline); !got) {
        return got;
    }
    // Taken afresh, as resize and fill may both have moved the bytes.
    const unsigned char* p = buffer_.data() + start_;
    const std::uint16_t crc = slp_crc16(p, kSlpHeaderSize + body_size);
    if (crc != get_be16(p + kSlpHeaderSize + body_size)) {
        start_ += frame_size;
        return malformed("bad SLP CRC", kSlpBadFrame);
    }
    frame.address.destination = p[3];
    frame.address.source = p[4];
    frame.address.type = p[5];
    frame.address.xid = p[8];
    frame.body.assign(p + kSlpHeaderSize, p + kSlpHeaderSize + body_size);
    start_ += frame_size;
    return Status::ok();
}

}  // namespace talvo
