// What every tool does on its way out: make sure its standard output really was written, and
// say which version it is.
#pragma once

#include <string>

namespace talvo::tools {

// Flushes standard output. When that or an earlier write to it failed, prints
// "TOOL: cannot write standard output: REASON" to standard error and gives kExitFailure (or
// status, when that already reports a failure); otherwise gives status.
int finish_output(const char* tool, int status);

// Writes one line of a message to standard error, outside text in it escaped so that it
// cannot act on the terminal (escape_for_terminal); the line feed is added.
void report_error(const std::string& line);

// Prints "TOOL VERSION" (the version from the build) on standard output; kExitOk.
int print_version(const char* tool);

}  // namespace talvo::tools
