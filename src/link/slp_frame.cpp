/*
 * Builds an SLP frame in a single buffer from front to back, because the header checksum and the
 * closing CRC each cover the bytes stored before them.
 */
#include "link/slp_frame.h"

#include "base/big_endian.h"
#include "link/slp_crc.h"

namespace talvo {

std::uint8_t slp_header_checksum(const unsigned char* header) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < kSlpHeaderSize; ++i) {
        sum += header[i];
    }
    // The cast keeps the low byte: the signature alone sums to 0x29A, of which 0x9A stays.
    return static_cast<std::uint8_t>(sum);
}

std::vector<unsigned char> encode_slp_frame(const SlpAddress& address, const unsigned char* body,
                                            std::size_t body_size) {
    std::vector<unsigned char> frame(kSlpHeaderSize + body_size + kSlpCrcSize);
    unsigned char* p = frame.data();
    p[0] = kSlpSignature[0];
    p[1] = kSlpSignature[1];
    p[2] = kSlpSignature[2];
    p[3] = address.destination;
    p[4] = address.source;
    p[5] = address.type;
    put_be16(p + 6, static_cast<std::uint16_t>(body_size));
    p[8] = address.xid;
    // Bytes 0 to 8 must be final by now, since the checksum covers them.
    p[9] = slp_header_checksum(p);
    for (std::size_t i = 0; i < body_size; ++i) {
        p[kSlpHeaderSize + i] = body[i];
    }
    put_be16(p + kSlpHeaderSize + body_size, slp_crc16(p, kSlpHeaderSize + body_size));
    return frame;
}

}  // namespace talvo
