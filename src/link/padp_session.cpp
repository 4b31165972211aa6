/*
 * Carries whole messages over a link in stop-and-wait fashion: one fragment is in flight at a
 * time, and the next leaves only once the previous is settled. Sending and receiving share two
 * pieces of state. last_acked_ lets either loop recognise a fragment the peer repeats because it
 * missed our ack, and pending_ hands the start of an answer that arrived during a send over to the
 * next receive. The transaction id of the last complete message received is what the handheld side
 * sends its own messages with.
 */
#include "link/padp_session.h"

#include <algorithm>
#include <cerrno>

#include "base/bounded_format.h"

namespace talvo {
namespace {

// Turns an absolute deadline into the wait still allowed, and gives 0 once it has passed. Passing
// the remainder to each read keeps a run of unrelated frames from stretching the total wait.
int left_ms(long long deadline_ms) {
    long long left = deadline_ms - monotonic_ms();
    return left <= 0 ? 0 : static_cast<int>(left);
}

SlpAddress padp_address(std::uint8_t xid) {
    SlpAddress address;
    address.destination = kSlpSocketDlp;
    address.source = kSlpSocketDlp;
    address.type = kSlpTypePadp;
    address.xid = xid;
    return address;
}

}  // namespace

PadpSession::PadpSession(SlpLink& link, PadpSide side, PadpOptions options)
    : link_(link), side_(side), options_(options) {}

const char* PadpSession::peer() const {
    return side_ == PadpSide::desktop ? "the handheld" : "the desktop";
}

Status PadpSession::failure(const char* operation, const char* reason, int error) const {
    return Status::with_reason(operation, link_.name(), reason, error);
}

// The handheld reuses the id of the last complete message it received, so it has to receive before
// it answers. The desktop counts up: after 0xFE the increment gives 0xFF, the wakeup id, which is
// replaced by 1.
std::uint8_t PadpSession::next_xid() {
    if (side_ == PadpSide::handheld) {
        return last_received_xid_;
    }
    ++xid_;
    if (xid_ == 0 || xid_ == kPadpWakeupXid) {
        xid_ = 1;
    }
    return xid_;
}

Status PadpSession::send(const unsigned char* data, std::size_t size) {
    return send_with_xid(data, size, next_xid());
}

// Cuts the message up and sends the fragments in order, stopping at the first that fails. For 2500
// bytes the lengths are 1024, 1024 and 452, and the size fields 2500, 1024 and 2048. The desktop's
// counter xid_ is left alone, so an id chosen here does not disturb the sequence.
Status PadpSession::send_with_xid(const unsigned char* data, std::size_t size, std::uint8_t xid) {
    if (size > 0xFFFFFFFFu) {
        return failure("send", "PADP message larger than 4 GiB", EMSGSIZE);
    }
    last_sent_xid_ = xid;
    // The form is chosen once from the whole size and used for every fragment: 65535 bytes still
    // fit the short form, 65536 take the long one.
    const std::uint8_t form = size > 0xFFFF ? kPadpLongForm : 0;
    std::size_t offset = 0;
    std::vector<unsigned char> body;
    // The body runs once even for size 0, so an empty message still goes out as a single fragment
    // flagged both first and last.
    do {
        const std::size_t length = std::min(kPadpMaxFragment, size - offset);
        PadpHeader header;
        header.type = kPadpData;
        header.flags = form;
        if (offset == 0) {
            header.flags |= kPadpFirst;
        }
        const bool last = offset + length == size;
        if (last) {
            header.flags |= kPadpLast;
        }
        header.size = static_cast<std::uint32_t>(offset == 0 ? size : offset);
        // Room is made for the longer header first and trimmed once the real header size is known.
        // With 452 data bytes in the short form, that is 458 bytes cut to 456.
        body.resize(kPadpLongHeaderSize + length);
        const std::size_t header_size = encode_padp_header(header, body.data());
        std::copy(data + offset, data + offset + length,
                  body.begin() + static_cast<std::ptrdiff_t>(header_size));
        body.resize(header_size + length);
        if (Status sent = send_fragment(body, header, xid, last); !sent) {
            return sent;
        }
        offset += length;
    } while (offset < size);
    return Status::ok();
}

// Writes the fragment and waits for its ack, repeating both up to options_.attempts times. Only a
// timeout leads to another attempt; other failures return at once. With the default options that
// is ten waits of 2000 ms, about 20 seconds, before ETIMEDOUT.
Status PadpSession::send_fragment(const std::vector<unsigned char>& body, const PadpHeader& header,
                                  std::uint8_t xid, bool last) {
    for (int attempt = 0; attempt < options_.attempts; ++attempt) {
        if (Status written = link_.write_frame(padp_address(xid), body.data(), body.size(),
                                               options_.ack_timeout_ms);
            !written) {
            return written;
        }
        // The deadline is set once per attempt, so tickles, stale acks and frames of other types
        // do not postpone the resend.
        const long long deadline = monotonic_ms() + options_.ack_timeout_ms;
        for (;;) {
            SlpFrame frame;
            Status read = link_.read_frame(frame, left_ms(deadline));
            if (read.error() == ETIMEDOUT) {
                break;  // send it again
            }
            if (!read) {
                return read;
            }
            if (frame.address.type != kSlpTypePadp) {
                continue;
            }
            PadpHeader got;
            std::size_t got_size = 0;
            if (!decode_padp_header(frame.body.data(), frame.body.size(), got, got_size)) {
                return failure("read", "PADP header cut short", kPadpProtocolError);
            }
            switch (got.type) {
                case kPadpAck:
                    // The size tells the fragments of one message apart: the first carries the
                    // total and later ones their offset, which is always below the total.
                    if (frame.address.xid != xid || got.size != header.size) {
                        continue;  // an ack of an earlier send
                    }
                    if ((got.flags & kPadpMemoryError) != 0) {
                        char reason[kTextBufferSize];
                        format_bounded(reason, sizeof reason, "%s has no memory for the message",
                                       peer());
                        return failure("send", reason, ENOMEM);
                    }
                    return Status::ok();
                case kPadpTickle:
                    continue;
                case kPadpAbort:
                    return failure("send", "PADP exchange aborted by the peer", kPadpAborted);
                case kPadpData:
                    // The peer will not move on until it gets this ack, so it is repeated here,
                    // and the wait for our own ack goes on.
                    if (repeats_last_acked(frame.address.xid, got)) {
                        // Our ack of its last fragment was lost: it is sending that again.
                        if (Status acked = acknowledge(frame.address.xid, got, false); !acked) {
                            return acked;
                        }
                        continue;
                    }
                    // A new first fragment counts as the ack only after our last fragment, since a
                    // peer that answers must have the whole message. It is kept unacknowledged,
                    // and receive() checks and acknowledges it.
                    if (last && (got.flags & kPadpFirst) != 0) {
                        pending_ = std::move(frame);
                        return Status::ok();
                    }
                    return failure("read",
                                   "PADP data fragment while waiting for an acknowledgement",
                                   kPadpProtocolError);
                default: {
                    char reason[kTextBufferSize];
                    format_bounded(reason, sizeof reason, "unknown PADP fragment type %u",
                                   static_cast<unsigned>(got.type));
                    return failure("read", reason, kPadpProtocolError);
                }
            }
        }
    }
    char reason[kTextBufferSize];
    format_bounded(reason, sizeof reason, "%s did not acknowledge", peer());
    return failure("send", reason, ETIMEDOUT);
}

bool PadpSession::repeats_last_acked(std::uint8_t xid, const PadpHeader& header) const {
    return last_acked_ && last_acked_->xid == xid && last_acked_->header.flags == header.flags &&
           last_acked_->header.size == header.size;
}

Status PadpSession::acknowledge(std::uint8_t xid, const PadpHeader& header, bool memory_error) {
    PadpHeader ack;
    ack.type = kPadpAck;
    // Keeping the original flags also keeps the long form bit, so the ack's size field has the
    // same width as the fragment's.
    ack.flags = static_cast<std::uint8_t>(header.flags | (memory_error ? kPadpMemoryError : 0));
    ack.size = header.size;
    unsigned char body[kPadpLongHeaderSize];
    const std::size_t size = encode_padp_header(ack, body);
    // A refused fragment is not remembered; otherwise a repeat of it would be acknowledged as if
    // it had been accepted.
    if (!memory_error) {
        last_acked_ = Fragment{xid, header};
    }
    return link_.write_frame(padp_address(xid), body, size, options_.ack_timeout_ms);
}

Status PadpSession::send_tickle() {
    PadpHeader tickle;
    tickle.type = kPadpTickle;
    unsigned char body[kPadpLongHeaderSize];
    const std::size_t size = encode_padp_header(tickle, body);
    const std::uint8_t xid = side_ == PadpSide::desktop ? xid_ : last_received_xid_;
    return link_.write_frame(padp_address(xid), body, size, options_.ack_timeout_ms);
}

Status PadpSession::next_frame(SlpFrame& frame, long long deadline_ms) {
    // The kept frame comes before anything on the link, because it arrived earlier, and it is
    // handed out whatever the deadline.
    if (pending_) {
        frame = std::move(*pending_);
        pending_.reset();
        return Status::ok();
    }
    return link_.read_frame(frame, left_ms(deadline_ms));
}

// Collects fragments until one is flagged last. While it runs, message holds exactly the bytes
// accepted so far and its size never exceeds total. After a failure it may hold a partial message,
// which callers must not use.
Status PadpSession::receive(std::vector<unsigned char>& message) {
    message.clear();
    long long deadline = monotonic_ms() + options_.wait_timeout_ms;
    bool started = false;
    std::uint8_t xid = 0;
    std::size_t total = 0;
    char reason[kTextBufferSize];
    for (;;) {
        SlpFrame frame;
        if (Status read = next_frame(frame, deadline); !read) {
            return read;
        }
        if (frame.address.type != kSlpTypePadp) {
            continue;  // loopback and system packets are not ours
        }
        PadpHeader header;
        std::size_t header_size = 0;
        if (!decode_padp_header(frame.body.data(), frame.body.size(), header, header_size)) {
            return failure("read", "PADP header cut short", kPadpProtocolError);
        }
        switch (header.type) {
            case kPadpTickle:
                // A tickle restarts the full wait, while late acks, repeats and other frame types
                // leave the deadline as it was.
                deadline = monotonic_ms() + options_.wait_timeout_ms;
                continue;
            case kPadpAck:
                continue;  // a late ack of something already settled
            case kPadpAbort:
                return failure("receive", "PADP exchange aborted by the peer", kPadpAborted);
            case kPadpData:
                break;
            default:
                format_bounded(reason, sizeof reason, "unknown PADP fragment type %u",
                               static_cast<unsigned>(header.type));
                return failure("read", reason, kPadpProtocolError);
        }
        // This has to come before the order checks: a repeat of the previous message's last
        // fragment would otherwise fail as not being a first one, or, if that message had a single
        // fragment, be delivered twice.
        if (repeats_last_acked(frame.address.xid, header)) {
            // The peer missed our ack and sent the fragment again.
            if (Status acked = acknowledge(frame.address.xid, header, false); !acked) {
                return acked;
            }
            continue;
        }
        const std::size_t length = frame.body.size() - header_size;
        if (!started) {
            if ((header.flags & kPadpFirst) == 0) {
                return failure("read", "PADP message does not begin with a first fragment",
                               kPadpProtocolError);
            }
            total = header.size;
            // The announced total is checked before any memory is reserved for it. The ack with
            // the memory error flag tells the sender to give up instead of resending; its own
            // result does not matter, as the receive fails anyway.
            if (total > options_.message_limit) {
                format_bounded(reason, sizeof reason,
                               "PADP message of %zu bytes over the limit of %zu", total,
                               options_.message_limit);
                (void)acknowledge(frame.address.xid, header, true);
                return failure("read", reason, EMSGSIZE);
            }
            message.reserve(total);
            xid = frame.address.xid;
            started = true;
        } else {
            if ((header.flags & kPadpFirst) != 0) {
                return failure("read", "PADP message begun again before its last fragment",
                               kPadpProtocolError);
            }
            if (frame.address.xid != xid) {
                return failure("read", "PADP fragment of another transaction", kPadpProtocolError);
            }
            // The offset must equal the bytes already held, so after one full fragment only 1024
            // is accepted. Gaps and overlaps both fail here.
            if (header.size != message.size()) {
                format_bounded(reason, sizeof reason,
                               "PADP fragment at offset %lu where %zu was expected",
                               static_cast<unsigned long>(header.size), message.size());
                return failure("read", reason, kPadpProtocolError);
            }
        }
        // The subtraction cannot wrap, because message never grows past total.
        if (length > kPadpMaxFragment || length > total - message.size()) {
            format_bounded(reason, sizeof reason,
                           "PADP fragment of %zu bytes larger than announced (%zu left of %zu)",
                           length, total - message.size(), total);
            return failure("read", reason, kPadpProtocolError);
        }
        const bool last = (header.flags & kPadpLast) != 0;
        // An empty fragment would leave the expected offset unchanged, so only the last may be
        // empty, as in a message of 0 bytes.
        if (length == 0 && !last) {
            return failure("read", "empty PADP fragment before the last", kPadpProtocolError);
        }
        if (last && message.size() + length != total) {
            format_bounded(reason, sizeof reason, "PADP message ends after %zu of %zu bytes",
                           message.size() + length, total);
            return failure("read", reason, kPadpProtocolError);
        }
        message.insert(message.end(), frame.body.begin() + static_cast<long>(header_size),
                       frame.body.end());
        if (Status acked = acknowledge(xid, header, false); !acked) {
            return acked;
        }
        if (last) {
            // Set only once the message is complete, so a receive that breaks off does not change
            // the id the handheld answers with.
            last_received_xid_ = xid;
            return Status::ok();
        }
        deadline = monotonic_ms() + options_.wait_timeout_ms;
    }
}

}  // namespace talvo
