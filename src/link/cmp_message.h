// The CMP packet, carried as one PADP message: type, flags, protocol version (major, minor),
// two reserved zero bytes and a speed in bits per second, all big-endian, 10 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvo {

inline constexpr std::uint8_t kCmpWakeup = 0x01;  // handheld: "here I am, up to this speed"
inline constexpr std::uint8_t kCmpInit = 0x02;    // desktop: "go on, at this speed"
inline constexpr std::uint8_t kCmpAbort = 0x03;   // desktop: "no"

// Init flags.
inline constexpr std::uint8_t kCmpChangeSpeed = 0x80;
inline constexpr std::uint8_t kCmpOneMinuteTimeout = 0x40;
inline constexpr std::uint8_t kCmpTwoMinuteTimeout = 0x20;
inline constexpr std::uint8_t kCmpLongPackets = 0x10;
// Abort flag: the handheld's protocol version is not one the desktop speaks.
inline constexpr std::uint8_t kCmpAbortVersion = 0x80;

inline constexpr std::uint8_t kCmpVersionMajor = 1;
inline constexpr std::uint8_t kCmpVersionMinor = 1;
inline constexpr std::uint32_t kCmpInitialSpeed = 9600;  // every link starts at this speed
inline constexpr std::size_t kCmpMessageSize = 10;

struct CmpMessage {
    std::uint8_t type = kCmpWakeup;
    std::uint8_t flags = 0;
    std::uint8_t version_major = kCmpVersionMajor;
    std::uint8_t version_minor = kCmpVersionMinor;
    std::uint32_t speed = kCmpInitialSpeed;
};

// Writes message to out (kCmpMessageSize bytes).
void encode_cmp_message(const CmpMessage& message, unsigned char* out);
// Reads a message; false when size is under kCmpMessageSize. Bytes beyond it are left alone.
bool decode_cmp_message(const unsigned char* data, std::size_t size, CmpMessage& message);

}  // namespace talvo
