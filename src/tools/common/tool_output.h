// What every tool does on its way out: make sure its standard output really was written, and
// say which version it is.
#pragma once

namespace talvo::tools {

// Flushes standard output. When that or an earlier write to it failed, prints
// "TOOL: cannot write standard output: REASON" to standard error and gives kExitFailure (or
// status, when that already reports a failure); otherwise gives status.
int finish_output(const char* tool, int status);

// Prints "TOOL VERSION" (the version from the build) on standard output; kExitOk.
int print_version(const char* tool);

}  // namespace talvo::tools
