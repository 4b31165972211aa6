// The conduit library's start and end in a process: attach reads the trace file name, the
// current template path and the six options once; detach ends the trace.
#pragma once

namespace talvo {

// Runs under the entry point's failure handlers; options not yet read stay 0.
void conduit_process_attach();
void conduit_process_detach();

}  // namespace talvo
