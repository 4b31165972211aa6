// The tty under a serial HotSync: raw mode (no echo, no line editing, no translation of bytes,
// eight data bits, no parity, no flow control) at a given speed. Opening and closing the tty
// is the caller's business.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace talvo {

// Puts the tty fd in raw mode at bits_per_second (one of the standard speeds from 9600 to
// 230400). Fails with EINVAL for another speed, or with the termios call's error; name says
// what the tty is in messages.
Status set_serial_raw(int fd, std::uint32_t bits_per_second, const std::string& name);

// The speed the tty fd is set to, in bits per second (0 when it is not a standard one).
Status serial_speed(int fd, std::uint32_t& bits_per_second, const std::string& name);

}  // namespace talvo
