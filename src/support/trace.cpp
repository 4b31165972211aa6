#include "support/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/bounded_format.h"
#include "platform/appended_file.h"

namespace talvo {

TraceState& trace_state() {
    static TraceState state;
    return state;
}

void reset_trace_state() {
    trace_state() = TraceState{};
}

bool trace_start(const char* file_name) {
    TraceState& state = trace_state();
    state.file_name = file_name ? file_name : "";
    // Truncate at once; the file is reopened for every line.
    Status emptied = append_to_file(state.file_name, {}, FileAccess::staff_only, true);
    state.on = true;
    state.failure = emptied;
    errno = emptied.error();
    return emptied.is_ok();
}

void trace_stop() {
    trace_state().on = false;
}

void trace_printf(const char* format, ...) {
    const TraceState& state = trace_state();
    if (!state.on) {
        return;
    }
    char text[kTextBufferSize];
    std::va_list args;
    va_start(args, format);
    std::size_t length = vformat_bounded(text, sizeof text, format, args);
    va_end(args);
    // A line cut to the buffer keeps its line end, so that the next line starts on its own.
    std::size_t format_length = std::strlen(format);
    if (length == sizeof text - 1 && format_length > 0 && format[format_length - 1] == '\n') {
        text[length - 1] = '\n';
    }
    // A line that cannot be written is lost; the trace never stops what it traces.
    Status written = append_to_file(state.file_name, text, FileAccess::staff_only);
    if (!written && trace_state().failure) {
        trace_state().failure = std::move(written);
    }
}

Status trace_failure() {
    return trace_state().failure;
}

Status take_trace_failure() {
    return std::exchange(trace_state().failure, Status::ok());
}

void trace_line(const char* text) {
    trace_printf("%s\n", text);
}

void trace_label_int(const char* label, std::int32_t value) {
    trace_printf("%s%d\n", label, static_cast<int>(value));
}

void trace_label_text(const char* label, const char* text) {
    trace_printf("%s%s\n", label, text);
}

}  // namespace talvo
