/*
 * Converts between the CMP structure and its fixed wire layout, leaving the meaning of type, flags
 * and version to the caller.
 */
#include "link/cmp_message.h"

#include "base/big_endian.h"

namespace talvo {

void encode_cmp_message(const CmpMessage& message, unsigned char* out) {
    out[0] = message.type;
    out[1] = message.flags;
    out[2] = message.version_major;
    out[3] = message.version_minor;
    put_be16(out + 4, 0);
    // Most significant byte first: 57600 is written as 00 00 E1 00.
    put_be32(out + 6, message.speed);
}

bool decode_cmp_message(const unsigned char* data, std::size_t size, CmpMessage& message) {
    // Tested before the first field is stored, so a short packet leaves message unchanged.
    if (size < kCmpMessageSize) {
        return false;
    }
    message.type = data[0];
    message.flags = data[1];
    message.version_major = data[2];
    message.version_minor = data[3];
    message.speed = get_be32(data + 6);
    return true;
}

}  // namespace talvo
