/*
 * Opens either end of a link and carries DLP messages over it. The two open functions choose a
 * class by transport, run its handshake and hand the link out only if that succeeded. The NetSync
 * classes frame messages straight onto a LinkStream and keep the transaction id themselves; the
 * serial classes leave both to the PADP session in SerialStack. On the desktop, a call that fails
 * after encoding marks the link broken. On the handheld, next_request must come before respond,
 * because a NetSync answer carries the id of the request last read.
 */
#include "link/hotsync_link.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "link/cmp_session.h"
#include "link/link_text.h"
#include "link/netsync.h"
#include "link/padp_session.h"
#include "link/serial_port.h"
#include "link/slp_link.h"

namespace talvo {
namespace {

// The largest DLP message either end takes: a record of 64 KiB and its request's headers.
constexpr std::size_t kDlpMessageLimit = kNetSyncMaxPayload;

// The mismatch is found in what came back, so it is reported as a failed read, with EPROTO like
// the malformed frames netsync_read refuses.
Status out_of_step(const std::string& name, const std::string& reason) {
    return Status::with_reason("read", name, reason, EPROTO);
}

// NetSync, the desktop's end: each request goes out with the next transaction id, and its
// response must come back with the same one.
class NetSyncDesktop final : public DesktopLink {
  public:
    NetSyncDesktop(UniqueFd fd, std::string name, const LinkOptions& options)
        : stream_(std::move(fd), std::move(name)), options_(options) {}

    // Must succeed before the first call. The handshake counts its own transaction ids, so xid_ is
    // still 0 afterwards.
    Status handshake() { return netsync_accept_handshake(stream_, options_.timeout_ms); }

    Status call(const DlpRequest& request, DlpResponse& response) override {
        std::vector<unsigned char> bytes;
        // Nothing has been sent yet, so xid_ stays as it was, broken_ is not set and the link can
        // still carry another request.
        if (Status encoded = dlp_encode_request(request, bytes); !encoded) {
            return encoded;  // ours to fix, not the link's
        }
        // The first request goes out as 1, and 0xfe is followed by 1 again, so no request carries
        // 0 or 0xff.
        xid_ = netsync_next_transaction(xid_);
        Status done = netsync_write(stream_, xid_, bytes, options_.timeout_ms);
        NetSyncDatagram got;
        if (done) {
            // Keep-alive frames from the handheld are skipped inside netsync_read, so one arriving
            // ahead of the reply is not taken for it.
            done = netsync_read(stream_, got, options_.timeout_ms);
        }
        // Without this check a leftover reply would be decoded as the answer to the wrong request:
        // an answer with id 0x04 to request 0x05 stops here.
        if (done && got.transaction_id != xid_) {
            done = out_of_step(stream_.name(), "NetSync reply with transaction id " +
                                                   hex_byte(got.transaction_id) + " to request " +
                                                   hex_byte(xid_));
        }
        if (done) {
            done = dlp_decode_response(got.payload, request.function, response);
        }
        // Once set, broken_ stays set: a later call that happens to succeed does not clear it.
        broken_ = broken_ || !done;
        return done;
    }

    Status keep_alive() override {
        // The four zero bytes are the payload length, which has to be 0 because the reader refuses
        // a keep-alive that carries data. The current id is sent without advancing it, so the next
        // call numbers its request as if no keep-alive had gone out.
        const unsigned char tickle[kNetSyncHeaderSize] = {kNetSyncTypeTickle, xid_, 0, 0, 0, 0};
        Status sent = stream_.write_all(tickle, sizeof tickle, options_.timeout_ms);
        broken_ = broken_ || !sent;
        return sent;
    }

    const std::string& name() const override { return stream_.name(); }
    LinkTransport transport() const override { return LinkTransport::netsync; }

  private:
    LinkStream stream_;
    LinkOptions options_;
    std::uint8_t xid_ = 0;
};

// The serial stack's pieces, owned together in the order they lean on each other.
struct SerialStack {
    SerialStack(UniqueFd fd, std::string name, PadpSide side, const LinkOptions& options)
        : stream(std::move(fd), std::move(name)),
          slp(stream),
          padp(slp, side, padp_options(options)) {}

    // Static because it runs in the constructor's initializer list, before padp exists. Fields not
    // set here keep the defaults of PadpOptions.
    static PadpOptions padp_options(const LinkOptions& options) {
        PadpOptions padp;
        padp.wait_timeout_ms = options.timeout_ms;
        padp.message_limit = kDlpMessageLimit;
        return padp;
    }

    // Members are constructed in the order declared, whatever the initializer list says. slp is
    // built from stream and padp from slp, so moving one of these lines would hand a constructor
    // an object that does not exist yet.
    LinkStream stream;
    SlpLink slp;
    PadpSession padp;
};

// Prepares a tty for the opening exchange: raw, at the speed every link begins at.
Status begin_serial(int fd, LinkTransport transport, const std::string& name) {
    if (transport != LinkTransport::serial) {
        return Status::ok();
    }
    return set_serial_raw(fd, kCmpInitialSpeed, name);
}

// After CMP: the tty goes to the agreed speed (a socket has none to change).
Status settle_speed(SerialStack& stack, LinkTransport transport, const CmpAgreement& agreed) {
    // When CMP agreed on no change, the tty simply stays at kCmpInitialSpeed, where begin_serial
    // put it.
    if (transport != LinkTransport::serial || !agreed.change_speed) {
        return Status::ok();
    }
    return set_serial_raw(stack.stream.fd(), agreed.speed, stack.stream.name());
}

// The CMP opening from either side: the tty raw at 9600, the wakeup and its answer, then the
// agreed speed. Over a socket there is no speed to change, so none above 9600 is offered.
Status open_serial(SerialStack& stack, LinkTransport transport, const LinkOptions& options,
                   PadpSide side) {
    // Raw mode has to come before the first CMP byte: a tty in its usual line mode holds input
    // back until a newline and may translate or echo bytes, which would spoil binary frames.
    if (Status raw = begin_serial(stack.stream.fd(), transport, stack.stream.name()); !raw) {
        return raw;
    }
    CmpAgreement agreed;
    const std::uint32_t highest =
        transport == LinkTransport::serial ? options.highest_speed : kCmpInitialSpeed;
    // side must be the one the stack was built with, since the PADP session already took its side
    // in the constructor.
    Status opened = side == PadpSide::desktop ? cmp_accept(stack.padp, highest, agreed)
                                              : cmp_wake(stack.padp, highest, agreed);
    if (!opened) {
        return opened;
    }
    // The switch waits for a successful exchange, because agreed means nothing before that and
    // both ends must still be at the opening speed while they talk.
    return settle_speed(stack, transport, agreed);
}

class SerialDesktop final : public DesktopLink {
  public:
    SerialDesktop(UniqueFd fd, std::string name, LinkTransport transport,
                  const LinkOptions& options)
        : stack_(std::move(fd), std::move(name), PadpSide::desktop, options),
          transport_(transport),
          options_(options) {}

    Status handshake() { return open_serial(stack_, transport_, options_, PadpSide::desktop); }

    Status call(const DlpRequest& request, DlpResponse& response) override {
        std::vector<unsigned char> bytes;
        // As on NetSync, a request that cannot be encoded leaves the link untouched and unbroken.
        if (Status encoded = dlp_encode_request(request, bytes); !encoded) {
            return encoded;
        }
        Status done = stack_.padp.send(bytes.data(), bytes.size());
        std::vector<unsigned char> reply;
        if (done) {
            done = stack_.padp.receive(reply);
        }
        // The session keeps both ids, so this class has no counter of its own. The comparison has
        // to follow receive, which is what brings in the id of the reply.
        if (done && stack_.padp.last_received_xid() != stack_.padp.last_sent_xid()) {
            done = out_of_step(stack_.stream.name(), "PADP reply with transaction id " +
                                                         hex_byte(stack_.padp.last_received_xid()) +
                                                         " to request " +
                                                         hex_byte(stack_.padp.last_sent_xid()));
        }
        if (done) {
            done = dlp_decode_response(reply, request.function, response);
        }
        broken_ = broken_ || !done;
        return done;
    }

    Status keep_alive() override {
        Status sent = stack_.padp.send_tickle();
        broken_ = broken_ || !sent;
        return sent;
    }

    const std::string& name() const override { return stack_.stream.name(); }
    LinkTransport transport() const override { return transport_; }

  private:
    SerialStack stack_;
    LinkTransport transport_;
    // The PADP session got its timeout at construction; these are kept for the speed to offer in
    // the handshake.
    LinkOptions options_;
};

class NetSyncHandheld final : public HandheldLink {
  public:
    NetSyncHandheld(UniqueFd fd, std::string name, const LinkOptions& options)
        : stream_(std::move(fd), std::move(name)), options_(options) {}

    Status handshake() { return netsync_start_handshake(stream_, options_.timeout_ms); }

    Status next_request(DlpRequest& request) override {
        NetSyncDatagram got;
        if (Status read = netsync_read(stream_, got, options_.timeout_ms); !read) {
            return read;
        }
        // Stored before decoding, so even a request that fails to decode has set the id its answer
        // would carry. A failed read leaves the previous id in place.
        xid_ = got.transaction_id;
        return dlp_decode_request(got.payload, request);
    }

    Status respond(const DlpResponse& response) override {
        std::vector<unsigned char> bytes;
        if (Status encoded = dlp_encode_response(response, bytes); !encoded) {
            return encoded;
        }
        // The id is sent back unchanged; the desktop's call compares it with the one it sent.
        return netsync_write(stream_, xid_, bytes, options_.timeout_ms);
    }

    Status respond_damaged(const DlpResponse&) override {
        // A header announcing a payload over the limit: the desktop must refuse it unread.
        const std::uint32_t length = kNetSyncMaxPayload + 1;
        // The id is the right one and the length is written high byte first, as the reader
        // expects, so the announced size is all that is wrong. No payload follows, and the
        // response passed in is not used.
        const unsigned char header[kNetSyncHeaderSize] = {kNetSyncTypeData,
                                                          xid_,
                                                          static_cast<unsigned char>(length >> 24),
                                                          static_cast<unsigned char>(length >> 16),
                                                          static_cast<unsigned char>(length >> 8),
                                                          static_cast<unsigned char>(length)};
        return stream_.write_all(header, sizeof header, options_.timeout_ms);
    }

    const std::string& name() const override { return stream_.name(); }

  private:
    LinkStream stream_;
    LinkOptions options_;
    std::uint8_t xid_ = 0;
};

class SerialHandheld final : public HandheldLink {
  public:
    SerialHandheld(UniqueFd fd, std::string name, LinkTransport transport,
                   const LinkOptions& options)
        : stack_(std::move(fd), std::move(name), PadpSide::handheld, options),
          transport_(transport),
          options_(options) {}

    Status handshake() { return open_serial(stack_, transport_, options_, PadpSide::handheld); }

    // No id is stored here: the session remembers it, and respond_damaged asks for it with
    // last_received_xid.
    Status next_request(DlpRequest& request) override {
        std::vector<unsigned char> message;
        if (Status received = stack_.padp.receive(message); !received) {
            return received;
        }
        return dlp_decode_request(message, request);
    }

    Status respond(const DlpResponse& response) override {
        std::vector<unsigned char> bytes;
        if (Status encoded = dlp_encode_response(response, bytes); !encoded) {
            return encoded;
        }
        return stack_.padp.send(bytes.data(), bytes.size());
    }

    // Builds the PADP and SLP layers by hand, because the damage must be done to the finished
    // frame and the session's send does not give that out.
    Status respond_damaged(const DlpResponse& response) override {
        std::vector<unsigned char> bytes;
        if (Status encoded = dlp_encode_response(response, bytes); !encoded) {
            return encoded;
        }
        // Only one fragment is sent, so a longer response is cut to fit. The header below then
        // marks it as both first and last, with the shortened size, which leaves the checksum as
        // the only defect.
        if (bytes.size() > kPadpMaxFragment) {
            bytes.resize(kPadpMaxFragment);
        }
        PadpHeader header;
        header.flags = kPadpFirst | kPadpLast;
        header.size = static_cast<std::uint32_t>(bytes.size());
        // Sized for the longest header, since the real length is known only once
        // encode_padp_header returns it. The response is copied in right behind that header, and
        // the resize below drops whatever room was left over.
        std::vector<unsigned char> body(kPadpLongHeaderSize + bytes.size());
        const std::size_t header_size = encode_padp_header(header, body.data());
        std::copy(bytes.begin(), bytes.end(),
                  body.begin() + static_cast<std::ptrdiff_t>(header_size));
        body.resize(header_size + bytes.size());
        SlpAddress address;
        address.xid = stack_.padp.last_received_xid();
        std::vector<unsigned char> frame = encode_slp_frame(address, body.data(), body.size());
        // Flipping all eight bits always changes the byte, whatever it was: 0x00 becomes 0xFF and
        // 0x5A becomes 0xA5.
        frame.back() ^= 0xFF;  // the CRC no longer matches
        // Goes to the stream beneath the session, so PADP takes no part in sending this frame and
        // needs the timeout given here.
        return stack_.stream.write_all(frame.data(), frame.size(), options_.timeout_ms);
    }

    const std::string& name() const override { return stack_.stream.name(); }

  private:
    SerialStack stack_;
    LinkTransport transport_;
    LinkOptions options_;
};

}  // namespace

const char* link_transport_name(LinkTransport transport) {
    switch (transport) {
        case LinkTransport::netsync:
            return "netsync";
        case LinkTransport::serial:
            return "serial";
        case LinkTransport::serial_socket:
            return "serial-net";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so
    // compilers that warn about unhandled enumerators can point out a newly added transport.
    return "unknown";
}

Status DesktopLink::open(UniqueFd fd, std::string name, LinkTransport transport,
                         const LinkOptions& options, std::unique_ptr<DesktopLink>& out) {
    // Cleared first, so the caller holds a null pointer after any failure and never a link from an
    // earlier open.
    out.reset();
    if (transport == LinkTransport::netsync) {
        // Held by its concrete type because handshake is not part of DesktopLink. If the handshake
        // fails, link is destroyed on return and the descriptor it owns is closed with it.
        auto link = std::make_unique<NetSyncDesktop>(std::move(fd), std::move(name), options);
        if (Status opened = link->handshake(); !opened) {
            return opened;
        }
        out = std::move(link);
        return Status::ok();
    }
    // Both serial transports come here; the class keeps transport so that open_serial can leave
    // the speed alone on a socket.
    auto link = std::make_unique<SerialDesktop>(std::move(fd), std::move(name), transport, options);
    if (Status opened = link->handshake(); !opened) {
        return opened;
    }
    out = std::move(link);
    return Status::ok();
}

Status HandheldLink::open(UniqueFd fd, std::string name, LinkTransport transport,
                          const LinkOptions& options, std::unique_ptr<HandheldLink>& out) {
    // The same steps as DesktopLink::open with the handheld's classes: out stays null unless the
    // handshake succeeds.
    out.reset();
    if (transport == LinkTransport::netsync) {
        auto link = std::make_unique<NetSyncHandheld>(std::move(fd), std::move(name), options);
        if (Status opened = link->handshake(); !opened) {
            return opened;
        }
        out = std::move(link);
        return Status::ok();
    }
    auto link =
        std::make_unique<SerialHandheld>(std::move(fd), std::move(name), transport, options);
    if (Status opened = link->handshake(); !opened) {
        return opened;
    }
    out = std::move(link);
    return Status::ok();
}

}  // namespace talvo
