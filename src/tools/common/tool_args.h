// What the command-line tools share: the argument reader (and, through base/exit_status.h,
// the exit statuses).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/exit_status.h"

namespace talvo::tools {

// Splits arguments into options and positional operands. Options are "--name" or
// "--name VALUE" for the names listed in with_value. Unknown options and an option given
// twice are a usage error; --help and --version set help and version.
struct ParsedArgs {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;
    bool version = false;
    std::string error;  // non-empty on a usage error

    bool has(const std::string& name) const;
    const std::string* value(const std::string& name) const;
};
ParsedArgs parse_args(int argc, char** argv, const std::vector<std::string>& flags,
                      const std::vector<std::string>& with_value);

}  // namespace talvo::tools
