/*
 * Formats a text into a fixed buffer, shows it in a message box and traces it. The public
 * functions differ in how they build the text; they end in show_notice for a statement or in ask
 * for a question, which alone choose caption and trace wording.
 */
#include "support/alert.h"

#include <cstdarg>

#include "base/bounded_format.h"
#include "platform/message_box.h"
#include "support/trace.h"

namespace talvo {
namespace {

constexpr const char* kCaption = "TALVO";

void show_notice(const char* text) {
    // Traced before the box opens, so the trace has the text even while the box still waits.
    trace_printf("alert: %s\n", text);
    message_box_ui().show(kCaption, text, MessageBoxStyle::ok_exclamation);
}

bool ask(const char* text, MessageBoxStyle style = MessageBoxStyle::yesno_question) {
    MessageBoxAnswer answer = message_box_ui().show(kCaption, text, style);
    // Any answer other than yes counts as No. The trace line comes after the box because it
    // includes the answer.
    bool yes = answer == MessageBoxAnswer::yes;
    trace_printf("alert yesorno: %s, response: %s\n", text, yes ? "Yes" : "No");
    return yes;
}

}  // namespace

void alert(const char* format, ...) {
    char text[kTextBufferSize];
    std::va_list args;
    va_start(args, format);
    vformat_bounded(text, sizeof text, format, args);
    va_end(args);
    show_notice(text);
}

void alert_text(const char* text) {
    // The text goes in as an argument, not as the format, so a "%" in it is shown as it is.
    alert("%s", text);
}

void alert_label_int(const char* label, std::int32_t value) {
    alert("%s%d", label, static_cast<int>(value));
}

void alert_label_text(const char* label, const char* text) {
    alert("%s%s", label, text);
}

bool alert_yesorno(const char* format, ...) {
    char text[kTextBufferSize];
    std::va_list args;
    va_start(args, format);
    vformat_bounded(text, sizeof text, format, args);
    va_end(args);
    return ask(text);
}

bool alert_yesorno_text(const char* text) {
    return alert_yesorno("%s", text);
}

bool alert_yesorno_no_default(const char* format, ...) {
    char text[kTextBufferSize];
    std::va_list args;
    va_start(args, format);
    vformat_bounded(text, sizeof text, format, args);
    va_end(args);
    return ask(text, MessageBoxStyle::yesno_question_no_default);
}

}  // namespace talvo
