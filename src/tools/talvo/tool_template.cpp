/*
 * Compiles a template file for a command and prints compile and chart errors to standard error in
 * one shape, so that both read alike. A failed build reaches the caller as null with its message
 * already printed, and a chart error as an exit status to return.
 */
#include "tools/talvo/tool_template.h"

#include <cstdio>

#include "support/failure.h"
#include "support/trace.h"
#include "tools/common/tool_args.h"

namespace talvo::tools {
namespace {

void report(const std::string& path, const Anappdefinition& app, const char* message) {
    trace_printf("%s:%d: %s\n", path.c_str(), app.line_number(), message);
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), app.line_number(), message);
}

}  // namespace

std::unique_ptr<Anappdefinition> compile_template_file(const std::string& path) {
    // Created outside the try so that the handlers can still ask it for the line number.
    auto app = std::make_unique<Anappdefinition>();
    // The command reports a compile failure itself, in place of the failure alert.
    bool reported = failure_state().failure_reported;
    failure_state().failure_reported = true;
    try {
        app->build(path.c_str());
    } catch (const Anexception& e) {
        report(path, *app, e.message);
        return nullptr;
    } catch (const Anassertion_failure& e) {
        report(path, *app, e.message);
        return nullptr;
    }
    failure_state().failure_reported = reported;
    return app;
}

int chart_failure(const std::string& chart_path, const ChartError& error) {
    if (error.line > 0) {
        std::fprintf(stderr, "%s:%d: %s\n", chart_path.c_str(), error.line, error.message.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", chart_path.c_str(), error.message.c_str());
    }
    return kExitFailure;
}

}  // namespace talvo::tools
