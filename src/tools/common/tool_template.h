// Compiling a template file for a command that needs one (talvo chart and print,
// talvo-handheld chart): the compile failure is reported the way `talvo compile` reports it.
#pragma once

#include <memory>
#include <string>

#include "templates/appdefinition.h"

namespace talvo::tools {

// Compiles the template file at path. On failure reports it (report_compile_failure) and
// returns null.
std::unique_ptr<Anappdefinition> compile_template_file(const std::string& path);

// Why the file at path cannot be opened as a template ("No such file or directory", "a FIFO,
// not a regular file"), found without waiting on a FIFO or a device.
std::string open_failure_reason(const std::string& path);

// Reports a failed compile of the template at path on standard error and in the trace:
// "PATH:LINE: MESSAGE", the line being read when the compile failed and the compiler's
// message, with the line limit added to "dsstring input buffer overflow"; a file that cannot
// be opened is "talvo: PATH: Failure opening template file: REASON". Returns kExitFailure.
int report_compile_failure(const std::string& path, const Anappdefinition& app,
                           const char* message);

}  // namespace talvo::tools
