// Raw mode and speed on a tty, tried on a pseudo-terminal.
#include <gtest/gtest.h>
#include <pty.h>

#include "link/serial_port.h"
#include "platform/unique_fd.h"

namespace talvo {
namespace {

// Sets each speed on the slave end of a pseudo-terminal and reads it back from the same
// descriptor, then checks that an unlisted speed is refused with EINVAL and a message naming the
// port.
TEST(SerialPort, SetsAHandheldSpeedAndRefusesOthers) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    UniqueFd master_fd(master);
    UniqueFd slave_fd(slave);
    for (std::uint32_t speed : {9600u, 57600u, 115200u}) {
        ASSERT_TRUE(set_serial_raw(slave, speed, "pty"));
        std::uint32_t got = 0;
        ASSERT_TRUE(serial_speed(slave, got, "pty"));
        EXPECT_EQ(got, speed);
    }
    Status odd = set_serial_raw(slave, 12345, "pty");
    EXPECT_EQ(odd.error(), EINVAL);
    EXPECT_EQ(odd.message(), "set speed pty: not a serial speed a handheld uses");
    // The speed is one accepted above, so the error can come from the descriptor alone.
    EXPECT_EQ(set_serial_raw(-1, 9600, "nothing").error(), EBADF);
}

}  // namespace
}  // namespace talvo
