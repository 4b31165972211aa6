// Compiling a template file for a command that needs one (talvo chart and print,
// talvo-handheld chart): the compile failure is reported the way `talvo compile` reports it;
// so is an error in a chart description.
#pragma once

#include <memory>
#include <string>

#include "handheld/chart_description.h"
#include "templates/appdefinition.h"

namespace talvo::tools {

// Compiles the template file at path. On failure prints "PATH:LINE: MESSAGE" (the line being
// read when the compile failed and the compiler's message) to standard error, traces it, and
// returns null.
std::unique_ptr<Anappdefinition> compile_template_file(const std::string& path);

// Prints "CHART:LINE: MESSAGE" (or "CHART: MESSAGE" when no one line is at fault) to
// standard error; returns the failure exit status.
int chart_failure(const std::string& chart_path, const ChartError& error);

}  // namespace talvo::tools
