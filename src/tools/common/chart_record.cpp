#include "tools/common/chart_record.h"

#include "handheld/chart_description.h"
#include "templates/appdefinition.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_template.h"

namespace talvo::tools {
namespace {

void report_chart_error(const std::string& chart_path, const ChartError& error) {
    if (error.line > 0) {
        report_error(chart_path + ":" + std::to_string(error.line) + ": " + error.message);
    } else {
        report_error(chart_path + ": " + error.message);
    }
}

}  // namespace

std::unique_ptr<Arecord> chart_record_from_files(const std::string& template_path,
                                                 const std::string& chart_path) {
    ChartDescription chart;
    ChartError error;
    if (!read_chart_description_file(chart_path.c_str(), chart, error)) {
        report_chart_error(chart_path, error);
        return nullptr;
    }
    std::unique_ptr<Anappdefinition> app = compile_template_file(template_path);
    if (!app) {
        return nullptr;
    }
    auto record = std::make_unique<Arecord>();
    if (!make_chart_record(chart, *app, *record, error)) {
        report_chart_error(chart_path, error);
        return nullptr;
    }
    return record;
}

}  // namespace talvo::tools
