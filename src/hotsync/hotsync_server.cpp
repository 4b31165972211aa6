/*
 * Runs the service in one poll loop that watches a signal descriptor, the listening sockets and a
 * cradle's tty, and gives each sync to a child process. running_ maps the child pids to their
 * peers: start_sync() adds an entry, reap_children() removes it, and its size decides whether new
 * connections are looked at. stop() ends the waiting, after which the loop goes on until the last
 * child is reaped. A tty that goes away is closed and tried again at set times, which also limit
 * how long the poll may sleep.
 */
#include "hotsync/hotsync_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/exit_status.h"
#include "base/terminal_text.h"
#include "handheld/sync_manager.h"
#include "hotsync/linked_sync.h"
#include "hotsync/peer_admission.h"
#include "hotsync/service_socket.h"
#include "hotsync/sync_child.h"
#include "link/link_stream.h"

namespace talvo {
namespace {

// How often a cradle's tty that went away is tried again.
constexpr int kCradleRetryMs = 2000;
// How long accepting pauses when the process or the system is out of descriptors.
constexpr int kAcceptPauseMs = 1000;

const char* transport_name(std::int32_t transport) {
    switch (transport) {
        case TALVO_LINK_NETSYNC:
            return "NetSync";
        case TALVO_LINK_SERIAL_SOCKET:
            return "emulators (serial over TCP)";
        default:
            return "handhelds";
    }
}

void tell(const std::string& message) {
    std::fprintf(stderr, "talvo-hotsync: %s\n", escape_for_terminal(message).c_str());
}

}  // namespace

// The parameter has been moved from by the time cradle_ is built, so it reads plan_ instead. This
// needs plan_ declared before cradle_ in the class, as members are initialised in that order.
HotSyncServer::HotSyncServer(ServerPlan plan) : plan_(std::move(plan)), cradle_(plan_.serial) {}

int HotSyncServer::run() {
    if (Status status = signals_.open(); !status) {
        tell(status.message());
        return kExitFailure;
    }
    if (!plan_.serial.empty()) {
        // A tty that is not there yet (a USB adapter not plugged in, a USB cradle whose tty
        // appears when its button is pressed) is waited for; any other failure is an error.
        if (Status status = cradle_.open(); !status) {
            if (status.error() != ENOENT && status.error() != ENODEV && status.error() != ENXIO) {
                tell(status.message());
                return kExitFailure;
            }
            tell(status.message() + "; waiting for it (trying every " +
                 std::to_string(kCradleRetryMs / 1000) + " s)");
            cradle_failure_told_ = true;
            cradle_retry_at_ms_ = monotonic_ms() + kCradleRetryMs;
        }
    }
    announce();
    // After a stop the loop still has to run, since the end of each remaining child is learned
    // through the signal descriptor.
    while (!(stopping_ && running_.empty())) {
        const long long now = monotonic_ms();
        const bool room = !stopping_ && static_cast<int>(running_.size()) < plan_.max_syncs;
        std::vector<pollfd> fds;
        fds.push_back({signals_.fd(), POLLIN, 0});
        const std::size_t first_listener = fds.size();
        // With no room or during an accept pause the listeners are left out, so that connections
        // wait in the kernel's queue without waking the loop over and over.
        if (room && now >= accept_paused_until_ms_) {
            for (const ServedSocket& listener : plan_.listeners) {
                fds.push_back({listener.fd.get(), POLLIN, 0});
            }
        }
        const std::size_t listeners_polled = fds.size() - first_listener;
        // A busy tty is its sync's; an idle one is watched for a hang-up even when full.
        const bool watch_cradle = !stopping_ && cradle_.is_open() && !cradle_busy_;
        if (watch_cradle) {
            // With no events asked for, poll still reports POLLHUP, POLLERR and POLLNVAL, so a
            // hang-up is noticed while input is ignored.
            fds.push_back({cradle_.fd(), static_cast<short>(room ? POLLIN : 0), 0});
        }
        int ready = ::poll(fds.data(), fds.size(), poll_timeout_ms());
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            tell(std::string("poll: ") + std::strerror(errno));
            return kExitFailure;
        }
        // Signals come first, so a stop asked for in this round keeps the sockets and the tty
        // below from starting another sync.
        if (fds[0].revents != 0) {
            bool stop_asked = false;
            bool child_ended = false;
            if (Status status = signals_.read(stop_asked, child_ended); !status) {
                tell(status.message());
                return kExitFailure;
            }
            if (child_ended) {
                reap_children();
            }
            if (stop_asked && !stopping_) {
                stop();
            }
        }
        // Both tests guard against a change during the loop: with --once, the first sync started
        // calls stop(), which empties plan_.listeners.
        for (std::size_t i = 0; i < listeners_polled && !stopping_; ++i) {
            if (fds[first_listener + i].revents != 0 && i < plan_.listeners.size()) {
                accept_from(plan_.listeners[i]);
            }
        }
        // Reaping a child above may have closed the tty since the poll, so its state is tested
        // again. Its entry was added last, which is why back() finds it.
        if (watch_cradle && !stopping_ && cradle_.is_open()) {
            short events = fds.back().revents;
            // A hang-up wins over input reported together with it, so no sync starts on a line
            // that is gone.
            if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                cradle_hung_up();
            } else if ((events & POLLIN) != 0) {
                start_sync(cradle_.fd(), TALVO_LINK_SERIAL, cradle_.path(), true);
            }
        }
        if (!stopping_ && !plan_.serial.empty() && !cradle_.is_open() &&
            monotonic_ms() >= cradle_retry_at_ms_) {
            try_reopen_cradle();
        }
    }
    return plan_.once ? once_status_ : 0;
}

void HotSyncServer::announce() {
    for (const ServedSocket& listener : plan_.listeners) {
        IpAddress address;
        std::uint16_t port = 0;
        if (local_address(listener.fd.get(), address, port)) {
            std::printf("Listening for %s on %s\n", transport_name(listener.transport),
                        format_ip_endpoint(address, port).c_str());
        }
    }
    if (cradle_.is_open()) {
        std::printf("Waiting for a handheld on %s (up to %u bps)\n",
                    escape_for_terminal(cradle_.path()).c_str(),
                    static_cast<unsigned>(plan_.sync.highest_speed));
    }
    std::fflush(stdout);
}

void HotSyncServer::accept_from(const ServedSocket& listener) {
    UniqueFd connection(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) {
        switch (errno) {
            case EAGAIN:
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                // These pass by themselves, such as a peer that gave up between poll and accept,
                // so the loop simply polls again without a message.
                return;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // The connection stays queued and would keep the listener readable, so polling on
                // at once would spin. run() leaves the listeners out until this time has passed.
                accept_paused_until_ms_ = monotonic_ms() + kAcceptPauseMs;
                break;
            default:
                break;
        }
        tell(std::string("accept: ") + std::strerror(errno));
        return;
    }
    std::string peer;
    if (!admit_peer(connection.get(), plan_.allow, peer)) {
        // Returning closes a refused connection through its UniqueFd.
        return;
    }
    // The listener must not be used after this call, because with --once stop() clears the vector
    // that holds it.
    start_sync(connection.get(), listener.transport, peer, false);
}

void HotSyncServer::start_sync(int connection, std::int32_t transport, const std::string& peer,
                               bool on_cradle) {
    const SyncParameters& parameters = plan_.sync;
    auto run = [&](int fd) {
        LinkedSync sync;
        // Takes ownership of the descriptor, so the one passed in must not be closed by anything
        // else.
        sync.fd = UniqueFd(fd);
        sync.transport = transport;
        sync.peer = peer;
        sync.conduit = parameters.conduit;
        sync.sync_type = parameters.sync_type;
        sync.timeout_ms = parameters.timeout_ms;
        sync.highest_speed = parameters.highest_speed;
        return run_linked_sync(std::move(sync));
    };
    pid_t pid = -1;
    if (Status status = start_sync_child(connection, signals_, run, pid); !status) {
        // A failed start changes none of the server's state, so with --once the service goes on
        // waiting for another handheld.
        tell("HotSync from " + peer + " not started: " + status.message());
        return;
    }
    running_[pid] = RunningSync{peer, on_cradle};
    // A network sync must not clear the mark of a cradle sync that is still running, hence the
    // "or".
    cradle_busy_ = cradle_busy_ || on_cradle;
    std::printf("HotSync from %s started\n", escape_for_terminal(peer).c_str());
    std::fflush(stdout);
    if (plan_.once) {
        // Kept so that reap_children() can pick out this child's exit status, which run() returns.
        once_pid_ = pid;
        stop();
    }
}

void HotSyncServer::reap_children() {
    // Signals of the same kind can merge into one while pending, so a single wake-up may stand for
    // several ended children.
    for (;;) {
        int wait_status = 0;
        pid_t pid = ::waitpid(-1, &wait_status, WNOHANG);
        // 0 means that children remain but none has ended, and -1 typically that there are none
        // left.
        if (pid <= 0) {
            return;
        }
        auto found = running_.find(pid);
        if (found == running_.end()) {
            continue;
        }
        std::string shown;
        int status = sync_exit_status(wait_status, shown);
        std::printf("HotSync from %s ended: %s\n", escape_for_terminal(found->second.peer).c_str(),
                    shown.c_str());
        std::fflush(stdout);
        if (pid == once_pid_) {
            once_status_ = status;
        }
        if (found->second.on_cradle) {
            cradle_busy_ = false;
            // After a stop the tty is already closed and needs no preparing. Otherwise it must be
            // ready for the next wake-up before the loop watches it again; if that fails it is
            // treated as hung up.
            if (cradle_.is_open()) {
                if (Status ready = cradle_.ready_for_wakeup(); !ready) {
                    tell(ready.message());
                    cradle_hung_up();
                }
            }
        }
        // Comes last, as found is still read above.
        running_.erase(found);
    }
}

// Running children are not signalled; they finish on their own. Setting stopping_ also ends the
// attempts to reopen the tty and the waits for them.
void HotSyncServer::stop() {
    stopping_ = true;
    plan_.listeners.clear();
    cradle_.close();
    if (!running_.empty() && !plan_.once) {
        std::printf("Stopping: waiting for %zu running HotSync%s\n", running_.size(),
                    running_.size() == 1 ? "" : "s");
        std::fflush(stdout);
    }
}

void HotSyncServer::cradle_hung_up() {
    tell(cradle_.path() + ": hung up; waiting for it to come back");
    cradle_.close();
    // The message above already tells of the wait, so failed attempts that follow stay silent
    // until the tty has opened once.
    cradle_failure_told_ = true;
    cradle_retry_at_ms_ = monotonic_ms() + kCradleRetryMs;
}

void HotSyncServer::try_reopen_cradle() {
    Status status = cradle_.open();
    if (status) {
        cradle_failure_told_ = false;
        std::printf("Waiting for a handheld on %s\n", escape_for_terminal(cradle_.path()).c_str());
        std::fflush(stdout);
        return;
    }
    if (!cradle_failure_told_) {
        tell(status.message() + "; waiting for it (trying every " +
             std::to_string(kCradleRetryMs / 1000) + " s)");
        cradle_failure_told_ = true;
    }
    cradle_retry_at_ms_ = monotonic_ms() + kCradleRetryMs;
}

// Gives the time to the nearest deadline, or -1 to sleep until a descriptor is ready. A retry due
// in 1500 ms and an accept pause ending in 400 give 400; an overdue retry gives 0. Both deadlines
// are set at most a few seconds ahead, so the result fits an int.
int HotSyncServer::poll_timeout_ms() const {
    const long long now = monotonic_ms();
    long long wait = -1;
    if (!stopping_ && !plan_.serial.empty() && !cradle_.is_open()) {
        wait = std::max(0LL, cradle_retry_at_ms_ - now);
    }
    if (!stopping_ && accept_paused_until_ms_ > now) {
        long long pause = accept_paused_until_ms_ - now;
        wait = wait < 0 ? pause : std::min(wait, pause);
    }
    return static_cast<int>(wait);
}

}  // namespace talvo
