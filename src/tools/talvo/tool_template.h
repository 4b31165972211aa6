// Compiling a template file for a talvo command that needs one (chart, print): the compile
// failure is reported the way `talvo compile` reports it.
#pragma once

#include <memory>
#include <string>

#include "templates/appdefinition.h"

namespace talvo::tools {

// Compiles the template file at path. On failure prints "PATH:LINE: MESSAGE" (the line being
// read when the compile failed and the compiler's message) to standard error, traces it, and
// returns null.
std::unique_ptr<Anappdefinition> compile_template_file(const std::string& path);

}  // namespace talvo::tools
