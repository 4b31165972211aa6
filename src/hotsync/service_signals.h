// The signals the HotSync service acts on, SIGTERM and SIGINT (stop) and SIGCHLD (a sync
// ended), taken from a signalfd in its poll loop instead of by handlers, so that none is lost
// between a check and a wait.
#pragma once

#include <signal.h>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

class ServiceSignals {
  public:
    ServiceSignals() = default;
    ~ServiceSignals();
    ServiceSignals(const ServiceSignals&) = delete;
    ServiceSignals& operator=(const ServiceSignals&) = delete;

    // Blocks the three signals and opens the descriptor that reports them.
    Status open();
    int fd() const { return fd_.get(); }

    // Reads what arrived: stop is set when SIGTERM or SIGINT came, child_ended when SIGCHLD
    // came (neither is cleared).
    Status read(bool& stop, bool& child_ended);

    // In a child process: closes the descriptor and gives the signals back their defaults,
    // SIGINT ignored, so a Ctrl-C at the service's terminal lets running syncs finish.
    void release_in_child();

  private:
    UniqueFd fd_;
    sigset_t old_mask_{};
    bool blocked_ = false;
};

}  // namespace talvo
