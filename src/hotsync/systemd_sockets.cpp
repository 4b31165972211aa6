/*
 * Adopts the listening descriptors a service manager left open, going by the environment variables
 * that describe them. The variables are inherited by child processes, so the process id is
 * compared before anything is taken. Descriptors are gathered in a local list and handed over only
 * when the whole range proved open.
 */
#include "hotsync/systemd_sockets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace talvo {
namespace {

// A number written in decimal digits alone, at most max.
bool parse_decimal(const char* text, long max, long& value) {
    // An empty text would otherwise pass through the loop and come out as 0.
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    long number = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Testing number before it grows stops a long run of digits early. With max 4096, "99999"
        // fails at its fifth digit, when number is 9999; "40960" passes the loop and is caught by
        // the test after it.
        if (*c < '0' || *c > '9' || number > max) {
            return false;
        }
        number = number * 10 + (*c - '0');
    }
    if (number > max) {
        return false;
    }
    value = number;
    return true;
}

}  // namespace

Status take_systemd_sockets(std::vector<UniqueFd>& fds) {
    const char* pid_text = std::getenv("LISTEN_PID");
    const char* count_text = std::getenv("LISTEN_FDS");
    if (pid_text == nullptr || count_text == nullptr) {
        return Status::ok();
    }
    long pid = 0;
    if (!parse_decimal(pid_text, 1L << 30, pid)) {
        return Status::with_reason("read", "LISTEN_PID",
                                   std::string("not a process id: ") + pid_text, EINVAL);
    }
    // The variables stay in place here, since they describe another process's descriptors.
    if (pid != ::getpid()) {
        return Status::ok();
    }
    long count = 0;
    if (!parse_decimal(count_text, 4096, count)) {
        return Status::with_reason("read", "LISTEN_FDS",
                                   std::string("not a number of sockets: ") + count_text, EINVAL);
    }
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    std::vector<UniqueFd> taken;
    // A count of 2 takes descriptors 3 and 4. Setting the flag also proves that the descriptor is
    // open, so only open ones gain an owner.
    for (int fd = kFirstSystemdSocket; fd < kFirstSystemdSocket + count; ++fd) {
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            return Status::from_errno("take the socket systemd passed as descriptor",
                                      std::to_string(fd), errno);
        }
        taken.emplace_back(fd);
    }
    fds = std::move(taken);
    return Status::ok();
}

}  // namespace talvo
