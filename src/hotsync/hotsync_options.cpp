/*
 * Reads the command line in one pass from left to right, storing each argument in HotSyncOptions,
 * and then checks which options may stand together. The combination rules wait for the end so that
 * order does not matter: --baud may come before --serial. Asking for help or the version skips
 * those rules, but a malformed argument anywhere still fails the pass. On failure the options may
 * be partly filled. The sync type functions translate between numbers and the shared name table.
 */
#include "hotsync/hotsync_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "handheld/conduit_api.h"
#include "hotsync/listen_endpoint.h"

namespace talvo {
namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast to unsigned char.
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
    // errno catches numbers too large for 64 bits and the range test those too large for 32. "12x"
    // fails because end stops at the x; "-1" passes.
    if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(number);
    return true;
}

bool parse_baud(const std::string& text, std::uint32_t& baud) {
    for (std::uint32_t speed : {9600u, 19200u, 38400u, 57600u, 115200u, 230400u}) {
        // The text must match exactly, so "09600" and "+9600" are refused.
        if (text == std::to_string(speed)) {
            baud = speed;
            return true;
        }
    }
    return false;
}

// What may not be combined, once every argument is read.
bool check_combination(const HotSyncOptions& options, bool baud_given, std::string& error) {
    // Leaves out --inetd on purpose, unlike serves(): the test further down uses it to find
    // another place to wait beside --inetd.
    const bool waits = options.listen || options.serial_listen || !options.serial.empty();
    if (options.serves() && (options.configure || !options.handheld.empty())) {
        error = std::string(options.configure ? "--configure" : "--handheld") +
                " does not go with --listen, --serial, --serial-listen or --inetd";
        return false;
    }
    if (options.inetd && waits) {
        error =
            "--inetd takes its socket from systemd; it does not go with --listen, "
            "--serial or --serial-listen";
        return false;
    }
    // options.baud holds a speed even when none was asked for, so only baud_given can tell that
    // the option was used.
    if (baud_given && options.serial.empty()) {
        error = "--baud needs --serial";
        return false;
    }
    if (options.once && !options.serves()) {
        error = "--once needs --listen, --serial, --serial-listen or --inetd";
        return false;
    }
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
        // For "eFast" the lowered name is "efast" and substr(1) gives "fast"; either one matches.
        if (wanted == name || wanted == name.substr(1)) {
            type = i;
            return true;
        }
    }
    return false;
}

const char* sync_type_name(std::int32_t type) {
    // The range test keeps a number outside the table from being used as an index.
    return type >= 0 && type < kSyncTypeCount ? kSyncTypeNames[type] : "";
}

bool parse_hotsync_options(int argc, char** argv, HotSyncOptions& options, std::string& error) {
    bool baud_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument whatever it looks like, even with a leading '-', and moves i
        // past it so that the loop does not read it as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // --listen and --serial-listen: the value is optional.
        std::string inline_value;
        // Tells "--listen=" from a bare "--listen": the first has an empty value and must not take
        // the next argument.
        bool has_inline_value = false;
        if (arg.rfind("--listen=", 0) == 0 || arg.rfind("--serial-listen=", 0) == 0) {
            std::size_t equals = arg.find('=');
            inline_value = arg.substr(equals + 1);
            has_inline_value = true;
            // Cut back to the bare name, which the comparisons and messages below expect.
            arg = arg.substr(0, equals);
        }
        // A filled optional doubles as the mark that the option was seen. With no value at all,
        // the parser gets an empty text and the default port.
        auto endpoint = [&](std::optional<ListenEndpoint>& out, std::uint16_t default_port) {
            if (out) {
                error = arg + " given twice";
                return false;
            }
            std::string text = inline_value;
            // In "--listen --once" the second argument begins with '-', so it is left for the
            // loop.
            if (!has_inline_value && i + 1 < argc && argv[i + 1][0] != '-') {
                text = argv[++i];
            }
            ListenEndpoint parsed;
            if (!parse_listen_endpoint(text, default_port, parsed, error)) {
                error = arg + ": " + error;
                return false;
            }
            out = parsed;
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
        } else if (arg == "--listen") {
            if (!endpoint(options.listen, kNetSyncPort)) {
                return false;
            }
        } else if (arg == "--serial-listen") {
            if (!endpoint(options.serial_listen, kSerialNetPort)) {
                return false;
            }
        } else if (arg == "--serial") {
            if (!options.serial.empty()) {
                error = "--serial given twice";
                return false;
            }
            if (!value(options.serial)) {
                return false;
            }
            // An empty path has to be refused here, because elsewhere an empty serial means that
            // the option was not given.
            if (options.serial.empty()) {
                error = "--serial needs a tty";
                return false;
            }
        } else if (arg == "--baud") {
            std::string text;
            if (baud_given) {
                error = "--baud given twice";
                return false;
            }
            if (!value(text)) {
                return false;
            }
            if (!parse_baud(text, options.baud)) {
                error = "--baud " + text + ": not one of 9600, 19200, 38400, 57600, 115200, 230400";
                return false;
            }
            baud_given = true;
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "--inetd") {
            options.inetd = true;
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    if (options.help || options.version) {
        return true;
    }
    return check_combination(options, baud_given, error);
}

}  // namespace talvo
