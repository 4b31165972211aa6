// The compiled template as JSON (talvo compile --json): counts, title page, categories with
// their chief complaints, sections with their subsections, and every field record with its
// print controls.
#pragma once

#include <nlohmann/json.hpp>

#include "templates/appdefinition.h"

namespace talvo::tools {

// Every text in it is UTF-8: template texts and the file name are converted from
// Windows-1252, so dump() never meets an invalid byte.
nlohmann::ordered_json template_json(const Anappdefinition& app);

}  // namespace talvo::tools
