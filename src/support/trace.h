// The trace log: a plain-text diagnostic file to which any code appends formatted lines.
// Each line is appended by opening, writing and closing the file, so every line is on
// disk when the call returns. A file that cannot be opened only loses lines; the first such
// failure is kept for whoever must tell it (trace_failure). The log names
// patients, so it is for the staff only, and it is written through a symbolic link only where
// the protected-symlinks rule allows, never into a FIFO or device (see append_to_file).
#pragma once

#include <cstdint>
#include <string>

#include "base/printf_attr.h"
#include "platform/status.h"

namespace talvo {

// Empties (or creates) the named file and switches the trace on, even when the file
// could not be created: lines are then dropped one by one. False (errno set) when the file
// could not be created, for callers that must not run without their trace.
bool trace_start(const char* file_name);
// Switches the trace off; the file name stays stored.
void trace_stop();

// Appends the formatted text (built in a 256-byte buffer, cut to fit) unchanged;
// the caller supplies any newline. A text cut to fit whose format ends with a newline
// keeps it as its last character.
void trace_printf(const char* format, ...) TALVO_PRINTF(1, 2);
void trace_line(const char* text);                            // "%s\n"
void trace_label_int(const char* label, std::int32_t value);  // "%s%d\n"
void trace_label_text(const char* label, const char* text);   // "%s%s\n"

// The first failure to write the trace since the trace was started or the failure taken:
// success when every line went to the file. take_trace_failure gives it and forgets it.
Status trace_failure();
Status take_trace_failure();

// Process-wide trace state: the file name, the on/off switch and the first failure to write.
struct TraceState {
    std::string file_name;
    bool on = false;
    Status failure;
};
TraceState& trace_state();
void reset_trace_state();

}  // namespace talvo
