/*
 * Looks up the address at the far end of a connection and tests it against the allowed ranges,
 * leaving a printable name for the peer whichever way it goes.
 */
#include "hotsync/peer_admission.h"

#include <cstdio>

#include "base/terminal_text.h"
#include "hotsync/service_socket.h"

namespace talvo {

bool admit_peer(int fd, const std::vector<AddressRange>& allow, std::string& shown) {
    IpAddress address;
    std::uint16_t port = 0;
    if (Status status = peer_address(fd, address, port); !status) {
        // There is no address to format here, so the descriptor number stands in and shown is
        // filled on this path too.
        shown = "descriptor " + std::to_string(fd);
        std::fprintf(stderr, "talvo-hotsync: refused a peer: %s\n",
                     escape_for_terminal(status.message()).c_str());
        return false;
    }
    shown = format_ip_endpoint(address, port);
    if (!in_any_range(address, allow)) {
        std::fprintf(stderr, "talvo-hotsync: refused %s: not in HotSyncAllow\n", shown.c_str());
        return false;
    }
    return true;
}

}  // namespace talvo
