/*
 * Writes the trace line of a failed Sync Manager call in two pieces, first the trimmed label and
 * then the result's name, or its number when sync_result_name has none.
 */
#include "conduit/sync_errors.h"

#include <string_view>

#include "handheld/sync_faults.h"
#include "support/trace.h"

namespace talvo {
namespace {

// The operation's name or label without a trailing line end, colon or blank.
std::string_view label_in_line(const char* operation) {
    std::string_view label(operation);
    while (!label.empty() && (label.back() == '\n' || label.back() == ':' || label.back() == ' ')) {
        label.remove_suffix(1);
    }
    return label;
}

}  // namespace

void trace_sync_error(const char* operation, SyncResult result) {
    std::string_view label = label_in_line(operation);
    // The trimmed view has no terminator at its new end, so the precision stops the output there.
    trace_printf("Error %.*s : ", static_cast<int>(label.size()), label.data());
    const char* name = sync_result_name(result);
    if (name != nullptr) {
        trace_printf("%s\n", name);
    } else {
        trace_printf("code %d (unknown)\n", static_cast<int>(result));
    }
}

}  // namespace talvo
