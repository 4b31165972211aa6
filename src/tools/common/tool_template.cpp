/*
 * Compiles a template and turns either exception the build can throw into one reported line and a
 * null result. The definition is made before the try block, so after a throw its line number can
 * still be read for the message. A file that failed to open has no line to point at; it is opened
 * a second time just to learn the reason. The text of the message decides which form is used.
 */
#include "tools/common/tool_template.h"

#include <cstdio>
#include <string_view>

#include "platform/file_functions.h"
#include "support/failure.h"
#include "support/trace.h"
#include "tools/common/tool_args.h"
#include "tools/common/tool_output.h"

namespace talvo::tools {
namespace {

constexpr std::string_view kOpenFailure = "Failure opening template file";
constexpr std::string_view kOverflow = "dsstring input buffer overflow";

}  // namespace

// Opened as the compile opens it: a FIFO or a device is refused at once, never waited on.
std::string open_failure_reason(const std::string& path) {
    UniqueFile file;
    if (Status opened = open_regular_file(path, file, Links::follow); !opened) {
        return opened.reason();
    }
    // Reached when this second open succeeds, for instance because the file appeared in between.
    return "it could not be opened";
}

int report_compile_failure(const std::string& path, const Anappdefinition& app,
                           const char* message) {
    std::string line;
    // Compares the text, not the pointer, so the constant must match the thrown message exactly.
    if (message == kOpenFailure) {
        line = "talvo: " + path + ": " + message + ": " + open_failure_reason(path);
    } else {
        line = path + ":" + std::to_string(app.line_number()) + ": " + message;
        if (message == kOverflow) {
            line += " (a template line holds at most 1013 characters and its line end)";
        }
    }
    trace_printf("%s\n", line.c_str());
    report_error(line);
    return kExitFailure;
}

std::unique_ptr<Anappdefinition> compile_template_file(const std::string& path) {
    auto app = std::make_unique<Anappdefinition>();
    // The command reports a compile failure itself, in place of the failure alert.
    bool reported = failure_state().failure_reported;
    failure_state().failure_reported = true;
    try {
        app->build(path.c_str());
    } catch (const Anexception& e) {
        report_compile_failure(path, *app, e.message);
        return nullptr;
    } catch (const Anassertion_failure& e) {
        report_compile_failure(path, *app, e.message);
        return nullptr;
    }
    failure_state().failure_reported = reported;
    return app;
}

}  // namespace talvo::tools
