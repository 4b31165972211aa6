// The tty of a cradle (or a USB-serial adapter, or the kernel's visor driver) while the
// service waits on it: raw at 9600 bits per second, the speed a handheld's wakeup comes at,
// so that its first byte makes the tty readable.
#pragma once

#include <string>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

class SerialCradle {
  public:
    explicit SerialCradle(std::string path) : path_(std::move(path)) {}

    // Opens the tty (read-write, never as the controlling terminal, non-blocking,
    // close-on-exec) and readies it as for a new sync.
    Status open();
    // Closes it (after a hang-up, or when the service stops).
    void close() { fd_.reset(); }
    bool is_open() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    // After a sync: back to raw 9600 with what the last sync left unread thrown away.
    Status ready_for_wakeup();

  private:
    std::string path_;
    UniqueFd fd_;
};

}  // namespace talvo
