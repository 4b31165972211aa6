/*
 * Opens a cradle's tty and puts it into the state in which the next wakeup can be noticed, at the
 * start and again after a sync.
 */
#include "hotsync/serial_cradle.h"

#include <fcntl.h>
#include <termios.h>

#include <cerrno>

#include "link/serial_port.h"

namespace talvo {
namespace {

constexpr std::uint32_t kWakeupSpeed = 9600;

}  // namespace

Status SerialCradle::open() {
    UniqueFd fd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return Status::from_errno("open", path_, errno);
    }
    // ready_for_wakeup() works on fd_, so the descriptor is stored first and dropped again when
    // readying fails; a failed open() leaves is_open() false.
    fd_ = std::move(fd);
    Status status = ready_for_wakeup();
    if (!status) {
        fd_.reset();
    }
    return status;
}

Status SerialCradle::ready_for_wakeup() {
    if (Status status = set_serial_raw(fd_.get(), kWakeupSpeed, path_); !status) {
        return status;
    }
    // Leftover input would make the tty readable at once and pass for a new wakeup.
    if (::tcflush(fd_.get(), TCIFLUSH) != 0) {
        return Status::from_errno("tcflush", path_, errno);
    }
    return Status::ok();
}

}  // namespace talvo
