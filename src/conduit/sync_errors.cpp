#include "conduit/sync_errors.h"

#include "handheld/sync_faults.h"
#include "support/trace.h"

namespace talvo {

void trace_sync_error(const char* operation, SyncResult result) {
    trace_printf("Error %s : ", operation);
    const char* name = sync_result_name(result);
    if (name != nullptr) {
        trace_printf("%s\n", name);
    } else {
        trace_printf("code %d (unknown)\n", static_cast<int>(result));
    }
}

}  // namespace talvo
