/*
 * Sets up and queries a tty through termios, with one table translating between bits per second
 * and the system's speed codes in both directions. A speed missing from the table is refused when
 * setting and reported as 0 when reading.
 */
#include "link/serial_port.h"

#include <termios.h>

#include <cerrno>

namespace talvo {
namespace {

struct Speed {
    std::uint32_t bits_per_second;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

}  // namespace

Status set_serial_raw(int fd, std::uint32_t bits_per_second, const std::string& name) {
    const Speed* speed = nullptr;
    for (const Speed& known : kSpeeds) {
        if (known.bits_per_second == bits_per_second) {
            speed = &known;
        }
    }
    if (speed == nullptr) {
        return Status::with_reason("set speed", name, "not a serial speed a handheld uses", EINVAL);
    }
    // Starting from the tty's current settings keeps whatever is not changed below.
    struct termios settings {};
    if (::tcgetattr(fd, &settings) != 0) {
        return Status::from_errno("tcgetattr", name, errno);
    }
    ::cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines, so a missing carrier does not hold up the port;
    // CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    // With software flow control on, the data bytes 0x11 and 0x13 would be taken as start and stop
    // signals.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // A blocking read returns as soon as one byte is there, with no timer between bytes.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed->code) != 0 || ::cfsetospeed(&settings, speed->code) != 0) {
        return Status::from_errno("cfsetspeed", name, errno);
    }
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        return Status::from_errno("tcsetattr", name, errno);
    }
    return Status::ok();
}

Status serial_speed(int fd, std::uint32_t& bits_per_second, const std::string& name) {
    bits_per_second = 0;
    struct termios settings {};
    if (::tcgetattr(fd, &settings) != 0) {
        return Status::from_errno("tcgetattr", name, errno);
    }
    const speed_t code = ::cfgetospeed(&settings);
    for (const Speed& known : kSpeeds) {
        if (known.code == code) {
            bits_per_second = known.bits_per_second;
        }
    }
    return Status::ok();
}

}  // namespace talvo
