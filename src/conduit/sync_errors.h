// Tracing a failed Sync Manager call: "Error OPERATION : " and the result's name.
#pragma once

#include "handheld/sync_manager.h"

namespace talvo {

// Traces "Error %s : " with operation, then the result's name and a line end, or
// "code %d (unknown)\n" for a code without a name.
void trace_sync_error(const char* operation, SyncResult result);

}  // namespace talvo
