// Failure reporting. Expected failures (a file that cannot be opened, a missing setting)
// throw Anexception through check_exception; impossible states (a bad index, an overflow)
// throw Anassertion_failure through check_assertion. Both carry a pointer to the one
// process-wide failure text buffer, so a thrown message stays valid until the next
// failure is thrown. Only the outermost code of an entry point or command catches them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/printf_attr.h"

namespace talvo {

// Codes of Anexception; every handler uses the message only.
enum ExceptionCode : std::int32_t {
    EXC_general = 0,
    EXC_template_open = 1,
    EXC_printer_init = 2,
    EXC_text_file_open = 3,
    EXC_page_setup = 4,
};

struct Anexception {
    std::int32_t code;
    const char* message;  // points into the failure text buffer
};

struct Anassertion_failure {
    const char* message;  // points into the failure text buffer
};

// Throws Anexception with code and message (traced as "Exception: %s") unless condition
// holds. Formats nothing and traces nothing when the condition holds.
void check_exception(bool condition, std::int32_t code, const char* message);
void check_exception_format(bool condition, std::int32_t code, const char* format, ...)
    TALVO_PRINTF(3, 4);

// Return false when the condition holds; otherwise report an assertion failure (and
// never return).
bool check_assertion(bool condition, const char* message);
bool check_assertion_format(bool condition, const char* format, ...) TALVO_PRINTF(2, 3);
void check_assertion_void(bool condition, const char* message);

// Copies message into the failure text buffer; the first time in a process also traces it
// and shows the alert "Failure: %s"; then throws Anassertion_failure.
[[noreturn]] void report_assertion_failure(const char* message);

// Process-wide failure state: the 256-byte failure text buffer (a message is cut to 255
// characters; the last byte stays zero) and the failure-reported switch.
inline constexpr std::size_t kFailureTextSize = 256;
struct FailureState {
    char failure_text[kFailureTextSize] = {};
    bool failure_reported = false;
};
FailureState& failure_state();
void reset_failure_state();

}  // namespace talvo
