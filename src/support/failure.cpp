/*
 * Turns failed checks into exceptions whose message pointer refers to one static buffer. Each
 * check either does nothing or ends in a throw: the exception checks go through throw_exception,
 * the assertion checks through report_assertion_failure. Both copy the message into the shared
 * buffer first, so it outlives the local arrays used for formatting.
 */
#include "support/failure.h"

#include <cstdarg>

#include "base/bounded_format.h"
#include "support/alert.h"
#include "support/trace.h"

namespace talvo {
namespace {

// Stores message in the failure text buffer, cut to 255 characters.
const char* store_failure_text(const char* message) {
    FailureState& state = failure_state();
    copy_bounded(state.failure_text, kFailureTextSize, message);
    return state.failure_text;
}

[[noreturn]] void throw_exception(std::int32_t code, const char* message) {
    // Traces the message as passed in, before the copy shortens it for the buffer.
    trace_printf("Exception: %s\n", message);
    throw Anexception{code, store_failure_text(message)};
}

}  // namespace

FailureState& failure_state() {
    static FailureState state;
    return state;
}

void reset_failure_state() {
    // Also empties the text that an already caught exception still points to, and lets the next
    // assertion failure raise an alert again.
    failure_state() = FailureState{};
}

void check_exception(bool condition, std::int32_t code, const char* message) {
    if (!condition) {
        throw_exception(code, message);
    }
}

void check_exception_format(bool condition, std::int32_t code, const char* format, ...) {
    if (condition) {
        return;
    }
    char text[kTextBufferSize];
    std::va_list args;
    va_start(args, format);
    vformat_bounded(text, sizeof text, format, args);
    va_end(args);
    throw_exception(code, text);
}

bool check_assertion(bool condition, const char* message) {
    if (!condition) {
        report_assertion_failure(message);
    }
    // Reached only when the condition holds, since report_assertion_failure does not return.
    return false;
}

bool check_assertion_format(bool condition, const char* format, ...) {
    if (condition) {
        return false;
    }
    char text[kTextBufferSize];
    std::va_list args;
    va_start(args, format);
    vformat_bounded(text, sizeof text, format, args);
    va_end(args);
    report_assertion_failure(text);
}

void check_assertion_void(bool condition, const char* message) {
    check_assertion(condition, message);
}

void report_assertion_failure(const char* message) {
    const char* stored = store_failure_text(message);
    FailureState& state = failure_state();
    if (!state.failure_reported) {
        // Set before tracing and alerting, so an assertion that fails inside either one throws
        // without starting another alert.
        state.failure_reported = true;
        trace_printf("%s\n", stored);
        alert("Failure: %s", stored);
    }
    throw Anassertion_failure{stored};
}

}  // namespace talvo
