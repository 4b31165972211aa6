// The subcommands of talvo and what they share: exit codes, the failure guard and a small
// argument reader.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/common/tool_args.h"
#include "tools/common/tool_output.h"

namespace talvo::tools {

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
