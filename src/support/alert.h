// Alerts: modal message boxes captioned "TALVO" that tell the user something or ask a
// yes/no question. Every alert is echoed to the trace log with its answer. Texts are built
// in a 256-byte buffer and cut to fit.
#pragma once

#include <cstdint>

#include "base/printf_attr.h"

namespace talvo {

// Shows the formatted text and returns once the user has dismissed it.
void alert(const char* format, ...) TALVO_PRINTF(1, 2);
void alert_text(const char* text);                            // "%s"
void alert_label_int(const char* label, std::int32_t value);  // "%s%d"
void alert_label_text(const char* label, const char* text);   // "%s%s"

// Asks the formatted question; true only when the user answered Yes.
bool alert_yesorno(const char* format, ...) TALVO_PRINTF(1, 2);
bool alert_yesorno_text(const char* text);
// The same with No as the answer that Enter gives, for a Yes that cannot be undone.
bool alert_yesorno_no_default(const char* format, ...) TALVO_PRINTF(1, 2);

}  // namespace talvo
