// The command line of talvo-hotsync.
#pragma once

#include <cstdint>
#include <string>

namespace talvo {

struct HotSyncOptions {
    std::string handheld;  // empty: $TALVO_HANDHELD
    std::string conduit;   // empty: the conduit built beside the program
    std::int32_t syncType = 0;
    bool configure = false;
    bool help = false;
    bool version = false;
};

// A sync type by name (eFast ... eProfileInstall, any letter case, the leading "e" optional)
// or by number (any 32-bit value). False when the text is neither.
bool parse_sync_type(const std::string& text, std::int32_t& type);

// The name of a sync type, or "" for a number without one.
const char* sync_type_name(std::int32_t type);

// Parses argv; false with error set on a usage error.
bool parse_hotsync_options(int argc, char** argv, HotSyncOptions& options, std::string& error);

}  // namespace talvo
