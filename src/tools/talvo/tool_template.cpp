#include "tools/talvo/tool_template.h"

#include <cstdio>

#include "support/failure.h"
#include "support/trace.h"

namespace talvo::tools {
namespace {

void report(const std::string& path, const Anappdefinition& app, const char* message) {
    trace_printf("%s:%d: %s\n", path.c_str(), app.line_number(), message);
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), app.line_number(), message);
}

}  // namespace

std::unique_ptr<Anappdefinition> compile_template_file(const std::string& path) {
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

}  // namespace talvo::tools
