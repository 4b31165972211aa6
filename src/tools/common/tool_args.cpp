/*
 * Sorts a command line into options and operands from left to right, stopping at the first usage
 * error. The result then holds only what came before that error, so callers need to look at error
 * before using the rest.
 */
#include "tools/common/tool_args.h"

#include <algorithm>

namespace talvo::tools {

bool ParsedArgs::has(const std::string& name) const {
    for (const auto& [key, val] : options) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

// The pointer refers into options, so it lasts only while that vector is unchanged. A flag that
// was given yields an empty string, an absent option null.
const std::string* ParsedArgs::value(const std::string& name) const {
    for (const auto& [key, val] : options) {
        if (key == name) {
            return &val;
        }
    }
    return nullptr;
}

ParsedArgs parse_args(int argc, char** argv, const std::vector<std::string>& flags,
                      const std::vector<std::string>& with_value) {
    ParsedArgs parsed;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument are operands, as is everything after "--".
        if (options_done || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            // Reading goes on, so a later bad option still sets error.
            parsed.help = true;
        } else if (arg == "--version") {
            parsed.version = true;
        } else if (parsed.has(arg)) {
            // Which of two values was meant is the user's to say, not ours to guess.
            parsed.error = "option " + arg + " given more than once";
            return parsed;
        } else if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
            parsed.options.emplace_back(arg, "");
        } else if (std::find(with_value.begin(), with_value.end(), arg) != with_value.end()) {
            if (i + 1 >= argc) {
                parsed.error = arg + " needs a value";
                return parsed;
            }
            // The next argument is taken whatever it looks like: a value of "--help" does not set
            // help.
            parsed.options.emplace_back(arg, argv[++i]);
        } else {
            parsed.error = "unknown option " + arg;
            return parsed;
        }
    }
    return parsed;
}

}  // namespace talvo::tools
