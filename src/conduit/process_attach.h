// The conduit library's start and end in a process: attach reads the trace file name, the
// current template path and the six options once; detach ends the trace. Attach runs at the
// first call of an entry point, not while the library is being loaded: the loader's lock is
// held then, and reading the configuration, opening the trace or showing an alert may fail
// or wait.
#pragma once

namespace talvo {

// Runs under the entry point's failure handlers; options not yet read stay 0.
void conduit_process_attach();
void conduit_process_detach();

// Runs conduit_process_attach the first time it is called in the library's life, once
// however many threads call it; every entry point calls it first.
void attach_on_first_call();
// At unload: conduit_process_detach when attach ran, nothing when it never did.
void detach_if_attached();

}  // namespace talvo
