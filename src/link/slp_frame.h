// The SLP frame as it crosses the serial line: the signature BE EF ED, destination socket,
// source socket, packet type, body size (16 bits, big-endian), transaction id, a checksum that
// is the sum of the nine bytes before it, then the body and a CRC-16 over everything before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvo {

inline constexpr unsigned char kSlpSignature[3] = {0xBE, 0xEF, 0xED};
inline constexpr std::size_t kSlpSignatureSize = 3;
inline constexpr std::size_t kSlpHeaderSize = 10;  // with the signature and the checksum
inline constexpr std::size_t kSlpCrcSize = 2;
inline constexpr std::size_t kSlpLargestBody = 0xFFFF;  // what the 16-bit size can tell

// Sockets: the well-known ones the handheld and the desktop talk between.
inline constexpr std::uint8_t kSlpSocketDebugger = 0x00;
inline constexpr std::uint8_t kSlpSocketConsole = 0x01;
inline constexpr std::uint8_t kSlpSocketRemoteUi = 0x02;
inline constexpr std::uint8_t kSlpSocketDlp = 0x03;

// Packet types: what protocol the body carries.
inline constexpr std::uint8_t kSlpTypeSystem = 0x00;
inline constexpr std::uint8_t kSlpTypePadp = 0x02;
inline constexpr std::uint8_t kSlpTypeLoopback = 0x03;

// The fields of a header other than the signature, the size and the checksum.
struct SlpAddress {
    std::uint8_t destination = kSlpSocketDlp;
    std::uint8_t source = kSlpSocketDlp;
    std::uint8_t type = kSlpTypePadp;
    std::uint8_t xid = 0;
};

// The checksum of a header: the sum, modulo 256, of its first nine bytes.
std::uint8_t slp_header_checksum(const unsigned char* header);

// The whole frame for body (at most kSlpLargestBody bytes; the caller keeps to it).
std::vector<unsigned char> encode_slp_frame(const SlpAddress& address, const unsigned char* body,
                                            std::size_t body_size);

}  // namespace talvo
