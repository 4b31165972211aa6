#include "hotsync/hotsync_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "handheld/conduit_api.h"

namespace talvo {
namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool parse_number(const std::string& text, std::int32_t& value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(number);
    return true;
}

}  // namespace

bool parse_sync_type(const std::string& text, std::int32_t& type) {
    if (parse_number(text, type)) {
        return true;
    }
    std::string wanted = lower(text);
    for (std::int32_t i = 0; i < kSyncTypeCount; ++i) {
        std::string name = lower(kSyncTypeNames[i]);
        if (wanted == name || wanted == name.substr(1)) {
            type = i;
            return true;
        }
    }
    return false;
}

const char* sync_type_name(std::int32_t type) {
    return type >= 0 && type < kSyncTypeCount ? kSyncTypeNames[type] : "";
}

bool parse_hotsync_options(int argc, char** argv, HotSyncOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--configure") {
            options.configure = true;
        } else if (arg == "--handheld") {
            if (!value(options.handheld)) {
                return false;
            }
        } else if (arg == "--conduit") {
            if (!value(options.conduit)) {
                return false;
            }
        } else if (arg == "--sync-type") {
            std::string name;
            if (!value(name)) {
                return false;
            }
            if (!parse_sync_type(name, options.syncType)) {
                error = "unknown sync type: " + name;
                return false;
            }
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    return true;
}

}  // namespace talvo
