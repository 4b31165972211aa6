// Telling a few fields in a one-subsection chart and reading back what the subsection said.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chart_fixture.h"

namespace talvo::testing_support {

// Compiles a template whose one subsection holds the fields (inner lines of each block),
// prints a record with the values, and gives what the subsection said (see subsection_text).
std::string said(const std::vector<std::string>& fields, const FieldValues& values);

// The printout of the same chart, whole; adjust (when given) may change the compiled
// template before the record is printed.
std::string printout_of(const std::vector<std::string>& fields, const FieldValues& values,
                        const std::function<void(Anappdefinition&)>& adjust = {});

// The field record of field number, to change in a compiled template (as a damaged or
// foreign template would hold it).
Arecord& field_record_of(Anappdefinition& app, std::int32_t number);

// The text with the printout's wrapped lines joined again ("\n    " becomes one blank).
std::string unwrapped(std::string text);

}  // namespace talvo::testing_support
