// Tracing a failed Sync Manager call: "Error OPERATION : " and the result's name.
#pragma once

#include "handheld/sync_manager.h"

namespace talvo {

// Traces "Error %s : " with operation, then the result's name and a line end, or
// "code %d (unknown)\n" for a code without a name: always one line. A label that ends in a
// line end or a colon ("...failed\n", "SyncReadSingleCardInfo: ") is traced without them,
// since the line goes on after it and " : " is its separator.
void trace_sync_error(const char* operation, SyncResult result);

}  // namespace talvo
