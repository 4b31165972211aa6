/*
 * Turns stop requests and child exits into records read from a descriptor. open() has to block the
 * signals first, because an unblocked signal is delivered in the usual way instead of waiting for
 * the signalfd. The old mask is put back by the destructor, or in a forked child by
 * release_in_child(), and blocked_ records whether there is still a mask to restore.
 */
#include "hotsync/service_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace talvo {
namespace {

sigset_t service_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGCHLD);
    return set;
}

}  // namespace

ServiceSignals::~ServiceSignals() {
    fd_.reset();
    if (blocked_) {
        ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }
}

Status ServiceSignals::open() {
    sigset_t set = service_signal_set();
    if (::sigprocmask(SIG_BLOCK, &set, &old_mask_) != 0) {
        return Status::from_errno("sigprocmask", "", errno);
    }
    // Set before signalfd() is tried, so the destructor restores the mask even when that call
    // fails.
    blocked_ = true;
    fd_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd_.valid()) {
        return Status::from_errno("signalfd", "", errno);
    }
    return Status::ok();
}

Status ServiceSignals::read(bool& stop, bool& child_ended) {
    for (;;) {
        signalfd_siginfo info{};
        ssize_t got = ::read(fd_.get(), &info, sizeof info);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The descriptor is non-blocking, so EAGAIN means it is drained; this is the loop's
            // normal way out.
            if (errno == EAGAIN) {
                return Status::ok();
            }
            return Status::from_errno("read", "signalfd", errno);
        }
        if (got != static_cast<ssize_t>(sizeof info)) {
            return Status::with_reason("read", "signalfd", "short read", EIO);
        }
        // Pending SIGCHLDs merge into one, so a single record can stand for several ended
        // children.
        if (info.ssi_signo == SIGCHLD) {
            child_ended = true;
        } else {
            stop = true;
        }
    }
}

void ServiceSignals::release_in_child() {
    fd_.reset();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGCHLD, &action, nullptr);
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &action, nullptr);
    // The dispositions are set before the mask is lifted, because a signal that became pending
    // since the fork is delivered at that moment.
    if (blocked_) {
        ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
        blocked_ = false;
    }
}

}  // namespace talvo
