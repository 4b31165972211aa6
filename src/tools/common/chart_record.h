// A chart description made into a patient record with a template file, as `talvo chart` and
// `talvo-handheld chart` both do before each stores the record in its own way.
#pragma once

#include <memory>
#include <string>

#include "records/arecord.h"

namespace talvo::tools {

// Reads the chart description at chart_path, compiles the template at template_path and
// makes the record the handheld would make. On a failure reports it on standard error
// ("CHART:LINE: MESSAGE" or "CHART: MESSAGE" for the description, report_compile_failure
// for the template) and returns null; the exit status is then kExitFailure.
std::unique_ptr<Arecord> chart_record_from_files(const std::string& template_path,
                                                 const std::string& chart_path);

}  // namespace talvo::tools
