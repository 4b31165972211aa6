// The subcommands of talvo and what they share: exit codes, the failure guard and a small
// argument reader.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace talvo::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A subcommand: run gets the arguments after "talvo" (args[0] is the command's name).
struct Command {
    const char* name;
    const char* synopsis;
    const char* summary;
    int (*run)(int argc, char** argv);
};

std::span<const Command> commands();
// The command called name, or nullptr.
const Command* find_command(const char* name);
// The command called name, which must be one of commands().
const Command& command_named(const char* name);

// Runs the command; an Anexception or Anassertion_failure that escapes it is printed to
// standard error and gives exit status 1.
int run_guarded(const Command& command, int argc, char** argv);

// Splits arguments into options and positional operands. Options are "--name" or
// "--name VALUE" for the names listed in with_value. Unknown options are a usage error.
struct ParsedArgs {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;
    std::string error;  // non-empty on a usage error

    bool has(const std::string& name) const;
    const std::string* value(const std::string& name) const;
};
ParsedArgs parse_args(int argc, char** argv, const std::vector<std::string>& flags,
                      const std::vector<std::string>& with_value);

// Prints "talvo COMMAND: MESSAGE" and the command's synopsis to standard error; kExitUsage.
int usage_error(const Command& command, const std::string& message);
// Prints "talvo: MESSAGE" to standard error; kExitFailure.
int failure(const std::string& message);

int cmd_scramble(int argc, char** argv);
int cmd_unscramble(int argc, char** argv);
int cmd_compile(int argc, char** argv);
int cmd_show(int argc, char** argv);
int cmd_chart(int argc, char** argv);
int cmd_print(int argc, char** argv);

}  // namespace talvo::tools
