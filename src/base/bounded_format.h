// Formatting into fixed-size buffers: the text is cut to fit, never written past the end.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "base/printf_attr.h"

namespace talvo {

// Size of the buffer in which trace lines, alerts and failure messages are built.
inline constexpr std::size_t kTextBufferSize = 256;

// Formats into buf (size bytes including the NUL). A longer text is cut to size - 1
// characters; buf is always NUL-terminated. Returns the number of characters stored.
std::size_t format_bounded(char* buf, std::size_t size, const char* format, ...) TALVO_PRINTF(3, 4);
std::size_t vformat_bounded(char* buf, std::size_t size, const char* format, std::va_list args)
    TALVO_PRINTF(3, 0);

// Copies the NUL-terminated text into buf, cut to size - 1 characters. Safe when text
// lies inside buf. Returns the number of characters stored.
std::size_t copy_bounded(char* buf, std::size_t size, const char* text);

}  // namespace talvo
