/*
 * Packs and unpacks the PADP header, big-endian. The flags byte decides the width of the size
 * field: 16 bits, or 32 when kPadpLongForm is set.
 */
#include "link/padp_header.h"

#include "base/big_endian.h"

namespace talvo {

std::size_t encode_padp_header(const PadpHeader& header, unsigned char* out) {
    out[0] = header.type;
    out[1] = header.flags;
    if ((header.flags & kPadpLongForm) != 0) {
        put_be32(out + 2, header.size);
        return kPadpLongHeaderSize;
    }
    // The cast keeps the low 16 bits, so a size over 0xFFFF needs kPadpLongForm set beforehand:
    // 65536 would go out as 0.
    put_be16(out + 2, static_cast<std::uint16_t>(header.size));
    return kPadpHeaderSize;
}

bool decode_padp_header(const unsigned char* body, std::size_t body_size, PadpHeader& header,
                        std::size_t& header_size) {
    if (body_size < kPadpHeaderSize) {
        return false;
    }
    header.type = body[0];
    header.flags = body[1];
    if ((header.flags & kPadpLongForm) != 0) {
        if (body_size < kPadpLongHeaderSize) {
            return false;
        }
        header.size = get_be32(body + 2);
        header_size = kPadpLongHeaderSize;
    } else {
        header.size = get_be16(body + 2);
        header_size = kPadpHeaderSize;
    }
    return true;
}

}  // namespace talvo
