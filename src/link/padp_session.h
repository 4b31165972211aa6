// PadpSession: PADP messages over an SlpLink, for either end of the link. A message is cut
// into fragments of at most 1024 bytes; each data fragment is acknowledged by the other end
// with an ack carrying the same transaction id, flags and size, and resent when no ack comes
// in time. Tickles keep a slow peer's link alive and are never acknowledged.
//
// Transaction ids: the desktop takes a new one (1 to 0xFE, never 0 or 0xFF) for each message
// it sends; the handheld answers with the id of the message it answers, and its CMP wakeup
// goes out with 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/padp_header.h"
#include "link/slp_link.h"
#include "platform/status.h"

namespace talvo {

inline constexpr std::uint8_t kPadpWakeupXid = 0xFF;
inline constexpr int kPadpAckTimeoutMs = 2000;    // wait for an ack before sending again
inline constexpr int kPadpAttempts = 10;          // sends of one fragment before giving up
inline constexpr int kPadpWaitTimeoutMs = 30000;  // wait for the next fragment of a message
inline constexpr int kPadpTickleIntervalMs = 3000;
// The largest message the short header can announce; larger ones need the long form.
inline constexpr std::size_t kPadpDefaultMessageLimit = 0xFFFF;

// errno values of PADP failures beyond the link's own.
inline constexpr int kPadpProtocolError = EPROTO;
inline constexpr int kPadpAborted = ECONNABORTED;

enum class PadpSide { desktop, handheld };

struct PadpOptions {
    int ack_timeout_ms = kPadpAckTimeoutMs;
    int attempts = kPadpAttempts;
    int wait_timeout_ms = kPadpWaitTimeoutMs;
    std::size_t message_limit = kPadpDefaultMessageLimit;  // received messages
};

class PadpSession {
  public:
    // The link outlives the session.
    PadpSession(SlpLink& link, PadpSide side, PadpOptions options = {});

    // Sends one message with the transaction id this side uses next, waiting for the ack of
    // each fragment. Fails with ETIMEDOUT ("... did not acknowledge") when a fragment stays
    // unacknowledged through every attempt, with kPadpAborted when the peer aborts, or with the
    // link's failure.
    Status send(const unsigned char* data, std::size_t size);
    // The same with a transaction id the caller chooses (the wakeup's 0xFF).
    Status send_with_xid(const unsigned char* data, std::size_t size, std::uint8_t xid);

    // Receives one whole message into message, acknowledging each fragment and skipping
    // tickles and frames of other protocols. Each fragment must come within wait_timeout_ms
    // of the last one (or of a tickle). A message over message_limit, a fragment larger than
    // it announced, or fragments out of order fail with kPadpProtocolError or EMSGSIZE.
    Status receive(std::vector<unsigned char>& message);

    // Sends a tickle: "still here, keep waiting".
    Status send_tickle();

    const std::string& link_name() const { return link_.name(); }

    // The transaction id of the last message received (kPadpWakeupXid before any).
    std::uint8_t last_received_xid() const { return last_received_xid_; }
    // The transaction id of the last message sent (0 before any).
    std::uint8_t last_sent_xid() const { return last_sent_xid_; }

  private:
    struct Fragment {
        std::uint8_t xid;
        PadpHeader header;
    };

    Status send_fragment(const std::vector<unsigned char>& body, const PadpHeader& header,
                         std::uint8_t xid, bool last);
    Status next_frame(SlpFrame& frame, long long deadline_ms);
    Status acknowledge(std::uint8_t xid, const PadpHeader& header, bool memory_error);
    bool repeats_last_acked(std::uint8_t xid, const PadpHeader& header) const;
    Status failure(const char* operation, const char* reason, int error) const;
    const char* peer() const;
    std::uint8_t next_xid();

    SlpLink& link_;
    PadpSide side_;
    PadpOptions options_;
    std::uint8_t xid_ = 0;  // the desktop's last transaction id
    std::uint8_t last_received_xid_ = kPadpWakeupXid;
    std::uint8_t last_sent_xid_ = 0;
    std::optional<Fragment> last_acked_;
    // A first fragment of the peer's answer that came while waiting for our last ack: the peer
    // had our message, its ack was lost. receive() starts with it.
    std::optional<SlpFrame> pending_;
};

}  // namespace talvo
