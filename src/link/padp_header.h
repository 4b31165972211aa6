// The PADP header at the start of every SLP body of the PADP type: fragment type, flags and
// a size. In the first fragment of a message the size is the whole message's length; in the
// others it is the fragment's offset in the message. An acknowledgement repeats the flags and
// the size of the fragment it acknowledges. The long form (flag 0x10) has a 32-bit size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvo {

inline constexpr std::uint8_t kPadpData = 0x01;
inline constexpr std::uint8_t kPadpAck = 0x02;
inline constexpr std::uint8_t kPadpTickle = 0x04;
inline constexpr std::uint8_t kPadpAbort = 0x08;

inline constexpr std::uint8_t kPadpFirst = 0x80;
inline constexpr std::uint8_t kPadpLast = 0x40;
inline constexpr std::uint8_t kPadpMemoryError = 0x20;
inline constexpr std::uint8_t kPadpLongForm = 0x10;

inline constexpr std::size_t kPadpHeaderSize = 4;
inline constexpr std::size_t kPadpLongHeaderSize = 6;
inline constexpr std::size_t kPadpMaxFragment = 1024;  // data bytes in one fragment

struct PadpHeader {
    std::uint8_t type = kPadpData;
    std::uint8_t flags = 0;
    std::uint32_t size = 0;
};

// Writes header to out (room for kPadpLongHeaderSize bytes) in the short form, or the long
// form when its flags ask for it; returns the bytes written.
std::size_t encode_padp_header(const PadpHeader& header, unsigned char* out);

// Reads a header from the start of body; header_size is how many bytes it took. False when
// body is shorter than the header it announces.
bool decode_padp_header(const unsigned char* body, std::size_t body_size, PadpHeader& header,
                        std::size_t& header_size);

}  // namespace talvo
