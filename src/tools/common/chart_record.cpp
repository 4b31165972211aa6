/*
 * Reads a chart description, compiles a template and combines the two into a record, stopping at
 * the first step that fails. The description is read first, so a bad chart is reported without
 * compiling anything.
 */
#include "tools/common/chart_record.h"

#include "handheld/chart_description.h"
#include "templates/appdefinition.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_template.h"

namespace talvo::tools {

std::unique_ptr<Arecord> chart_record_from_files(const std::string& template_path,
                                                 const std::string& chart_path) {
    ChartDescription chart;
    if (Status read = read_chart_description_file(chart_path.c_str(), chart); !read) {
        report_error(read.message());
        return nullptr;
    }
    std::unique_ptr<Anappdefinition> app = compile_template_file(template_path);
    // Nothing is printed here because the compile step reports its own failure.
    if (!app) {
        return nullptr;
    }
    auto record = std::make_unique<Arecord>();
    if (Status made = make_chart_record(chart, *app, *record); !made) {
        // Adds the chart's path, so the message names the file at fault.
        report_error(std::move(made).of_path(chart_path).message());
        return nullptr;
    }
    return record;
}

}  // namespace talvo::tools
