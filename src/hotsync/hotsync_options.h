// The command line of talvo-hotsync: one sync of a handheld folder, or the service that waits
// for handhelds on the network, a cradle's tty and emulators' serial connections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hotsync/listen_endpoint.h"

namespace talvo {

inline constexpr std::uint32_t kDefaultBaud = 115200;

struct HotSyncOptions {
    std::string handheld;  // empty: $TALVO_HANDHELD
    std::string conduit;   // empty: the conduit built beside the program
    std::int32_t syncType = 0;
    bool configure = false;
    bool help = false;
    bool version = false;

    // The service.
    std::optional<ListenEndpoint> listen;         // --listen: NetSync
    std::optional<ListenEndpoint> serial_listen;  // --serial-listen: emulators
    std::string serial;                           // --serial: a cradle's tty
    std::uint32_t baud = kDefaultBaud;            // --baud: the fastest the cradle may go
    bool once = false;                            // --once: one HotSync, then end
    bool inetd = false;                           // --inetd: the socket systemd passes

    // Whether the options ask for the service rather than one sync of a folder.
    bool serves() const { return listen || serial_listen || !serial.empty() || inetd; }
};

// A sync type by name (eFast ... eProfileInstall, any letter case, the leading "e" optional)
// or by number (any 32-bit value). False when the text is neither.
bool parse_sync_type(const std::string& text, std::int32_t& type);

// The name of a sync type, or "" for a number without one.
const char* sync_type_name(std::int32_t type);

// Parses argv; false with error set on a usage error. --listen and --serial-listen take
// their value as "--listen=VALUE", or as the next argument unless it begins with '-'; each
// service option may be given once. Refused: a folder sync (--handheld, --configure) with a
// service option, --inetd with another place to wait, --baud without --serial or with a
// speed other than 9600, 19200, 38400, 57600, 115200 or 230400, and --once without a place
// to wait.
bool parse_hotsync_options(int argc, char** argv, HotSyncOptions& options, std::string& error);

}  // namespace talvo
