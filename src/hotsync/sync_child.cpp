/*
 * Forks one process per sync and translates the way it ended into an exit status. The parent
 * returns at once with the child's pid and still has its own copy of the connection. The child
 * never returns from start_sync_child(): it rearranges its descriptors, calls run and leaves
 * through _exit().
 */
#include "hotsync/sync_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/exit_status.h"

namespace talvo {

Status start_sync_child(int connection, ServiceSignals& signals,
                        const std::function<int(int connection)>& run, pid_t& pid) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = ::fork();
    if (child < 0) {
        return Status::from_errno("fork", "", errno);
    }
    if (child > 0) {
        pid = child;
        return Status::ok();
    }
    signals.release_in_child();
    // A connection that already is descriptor 3 stays where it is. Otherwise dup2() replaces
    // whatever was open there, and the original number is closed with the rest below.
    if (connection != kChildConnectionFd) {
        if (::dup2(connection, kChildConnectionFd) < 0) {
            std::fprintf(stderr, "talvo-hotsync: dup2: %s\n", std::strerror(errno));
            ::_exit(1);
        }
    }
    ::close_range(kChildConnectionFd + 1, UINT_MAX, 0);
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0 && null != STDIN_FILENO) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    int status = run(kChildConnectionFd);
    // _exit() does not flush stdio, so output that run left in the buffers would be lost without
    // these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

int sync_exit_status(int wait_status, std::string& shown) {
    if (WIFEXITED(wait_status)) {
        shown = "status " + std::to_string(WEXITSTATUS(wait_status));
        return WEXITSTATUS(wait_status);
    }
    // A killed child has no exit code of its own, so the signal number goes only into the text.
    if (WIFSIGNALED(wait_status)) {
        shown = "killed by signal " + std::to_string(WTERMSIG(wait_status));
        return kExitFailure;
    }
    shown = "wait status " + std::to_string(wait_status);
    return kExitFailure;
}

}  // namespace talvo
