/*
 * Tests at the start of a sync whether the current template can be opened, and passes the answer
 * on in three ways: to template selection, to the user and HotSync log when it fails, and to the
 * caller as the return value. The path comes from the conduit's shared state, which must be filled
 * in before.
 */
#include "conduit/current_template_file.h"

#include <string>

#include "base/terminal_text.h"
#include "conduit/conduit_state.h"
#include "conduit/sync_outcome.h"
#include "platform/file_functions.h"
#include "support/trace.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

// Alerts are cut at 255 characters: what it means comes first, the path last.
void report_unreadable(const std::string& path, const std::string& reason) {
    const std::string shown = escape_control_bytes(path);
    const std::string entry =
        path.empty() ? "TALVO: current template cannot be read: " + reason + "; not downloaded"
                     : "TALVO: current template cannot be read: " + shown + " (" + reason +
                           "); not downloaded";
    report_sync_failure("The current template cannot be read (" + reason +
                            "): no template is downloaded, and records are printed only with "
                            "their archived templates.\nTemplate: " +
                            shown,
                        entry);
}

}  // namespace

bool check_current_template_file() {
    const std::string path = conduit_state().currentTemplatePath.c_str();
    UniqueFile file;
    // An empty path is never opened. Its status is ok merely as a filler, so readable tests the
    // path as well, and the reason below is chosen by the path.
    Status opened = path.empty() ? Status::ok() : open_regular_file(path, file, Links::follow);
    const bool readable = !path.empty() && opened.is_ok();
    // Set on success too, so that a file that can be read again clears the mark of an earlier
    // sync.
    set_current_template_unreadable(!readable);
    if (!readable) {
        report_unreadable(
            path, path.empty() ? std::string("CurrentAppDefFile names no file") : opened.reason());
    }
    return readable;
}

}  // namespace talvo
