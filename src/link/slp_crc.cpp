/*
 * Computes a 16-bit CRC bit by bit, highest bit first. Passing an earlier result as start
 * continues it over further data; with size 0, start comes back unchanged.
 */
#include "link/slp_crc.h"

namespace talvo {

std::uint16_t slp_crc16(const unsigned char* data, std::size_t size, std::uint16_t start) {
    std::uint16_t crc = start;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint16_t>(data[i]) << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ kSlpCrcPolynomial)
                                      : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

}  // namespace talvo
