// A HotSync in a process of its own, since the conduit keeps process-wide state: the child
// of the service keeps its standard output and error and the connection alone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "hotsync/service_signals.h"
#include "platform/status.h"

namespace talvo {

// The descriptor the connection has in the child.
inline constexpr int kChildConnectionFd = 3;

// Forks a child that runs run(kChildConnectionFd) and exits with what it returns. In the
// child, connection becomes descriptor 3, every other descriptor from 3 up is closed (the
// listening sockets and the tty among them), standard input reads /dev/null (a question is
// answered from TALVO_ANSWERS, never waited on) and signals are released. Buffered output
// is flushed before the fork, so nothing is printed twice.
Status start_sync_child(int connection, ServiceSignals& signals,
                        const std::function<int(int connection)>& run, pid_t& pid);

// The exit status of a sync from its wait status (a child killed by a signal counts as a
// sync that could not run: 1), and how it ended in words ("status 3", "killed by signal 9").
int sync_exit_status(int wait_status, std::string& shown);

}  // namespace talvo
