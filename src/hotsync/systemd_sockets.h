// The sockets systemd passes to a service it starts for them (socket activation): the
// descriptors from 3 on that LISTEN_FDS counts, when LISTEN_PID names this process.
#pragma once

#include <vector>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

inline constexpr int kFirstSystemdSocket = 3;

// Takes the passed sockets into fds (none when the variables are absent or meant for
// another process), makes them close-on-exec and removes the variables, so that nothing this
// process starts takes them for its own. Fails for a value that is not a number, or a
// descriptor that is not open.
Status take_systemd_sockets(std::vector<UniqueFd>& fds);

}  // namespace talvo
