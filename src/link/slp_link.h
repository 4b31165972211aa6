// SlpLink: SLP frames written to and read from a LinkStream. Reading finds the signature
// (skipping a bounded run of other bytes), checks the header checksum, checks the body size
// against a limit before anything is allocated, and checks the CRC. Each failure says which
// check failed; the caller ends the connection on it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/link_stream.h"
#include "link/slp_frame.h"
#include "platform/status.h"

namespace talvo {

// The largest body a PADP fragment needs: a long PADP header and 1024 bytes of data.
inline constexpr std::size_t kSlpDefaultBodyLimit = 6 + 1024;
// Bytes of line noise skipped before a signature before the link counts as garbage.
inline constexpr std::size_t kSlpDefaultGarbageLimit = 4096;

// errno values that tell the kinds of malformed frame apart.
inline constexpr int kSlpBadFrame = EBADMSG;  // checksum or CRC wrong
inline constexpr int kSlpFrameTooLarge = EMSGSIZE;
inline constexpr int kSlpNoSignature = EPROTO;

struct SlpLimits {
    std::size_t body_limit = kSlpDefaultBodyLimit;
    std::size_t garbage_limit = kSlpDefaultGarbageLimit;
};

struct SlpFrame {
    SlpAddress address;
    std::vector<unsigned char> body;
};

class SlpLink {
  public:
    // The stream outlives the link.
    explicit SlpLink(LinkStream& stream, SlpLimits limits = {});

    // Writes one frame whose body is body_size bytes (at most kSlpLargestBody) within
    // timeout_ms.
    Status write_frame(const SlpAddress& address, const unsigned char* body, std::size_t body_size,
                       int timeout_ms);

    // Reads the next whole frame within timeout_ms. Fails with ETIMEDOUT when the peer falls
    // silent, ECONNRESET at the end of the stream, kSlpNoSignature after garbage_limit bytes
    // without a signature, kSlpFrameTooLarge for a body over body_limit, and kSlpBadFrame for a
    // wrong header checksum or CRC.
    Status read_frame(SlpFrame& frame, int timeout_ms);

    const std::string& name() const { return stream_.name(); }

  private:
    // Makes at least count bytes available in the buffer (count <= its size) by the deadline.
    Status fill(std::size_t count, long long deadline_ms);
    Status malformed(const char* reason, int error) const;

    LinkStream& stream_;
    SlpLimits limits_;
    std::vector<unsigned char> buffer_;  // bytes read and not yet used: [start_, end_)
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace talvo
