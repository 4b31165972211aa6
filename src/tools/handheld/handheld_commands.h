// The subcommands of talvo-handheld, the handheld stand-in: init, chart, list and hotsync, each in a
// file of its own, and what they share.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/tool_args.h"
#include "tools/common/tool_output.h"

namespace talvo::tools {

int handheld_init(int argc, char** argv);
int handheld_chart(int argc, char** argv);
int handheld_list(int argc, char** argv);
int handheld_hotsync(int argc, char** argv);

// Prints "talvo-handheld COMMAND: MESSAGE" and the usage line to standard error; kExitUsage.
int handheld_usage_error(const char* command, const char* synopsis, const std::string& message);
// Prints "talvo-handheld: MESSAGE" to standard error; kExitFailure.
int handheld_failure(const std::string& message);

// A byte count written as a whole decimal number below 4 GiB; false otherwise.
bool parse_byte_count(const std::string& text, std::uint32_t& out);

}  // namespace talvo::tools
