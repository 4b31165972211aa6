// The CRC that closes every SLP frame: CRC-16 with the CCITT polynomial 0x1021, most
// significant bit first, starting from 0, no final inversion (the XMODEM variant). It runs over
// the signature, the header and the body.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvo {

inline constexpr std::uint16_t kSlpCrcPolynomial = 0x1021;

// The CRC of size bytes at data, continued from start (0 for a fresh CRC), so a frame held in
// pieces is summed piece after piece.
std::uint16_t slp_crc16(const unsigned char* data, std::size_t size, std::uint16_t start = 0);

}  // namespace talvo
