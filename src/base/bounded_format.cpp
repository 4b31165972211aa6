/*
 * Cuts text to fit a fixed-size buffer and returns the length stored, not the length wanted. The
 * variadic form only wraps the va_list form; plain copies use no format string.
 */
#include "base/bounded_format.h"

#include <cstdio>
#include <cstring>

namespace talvo {

std::size_t vformat_bounded(char* buf, std::size_t size, const char* format, std::va_list args) {
    if (size == 0) {
        return 0;
    }
    int wanted = std::vsnprintf(buf, size, format, args);
    // A failed format counts as empty text, so the caller still gets a terminated string.
    if (wanted < 0) {
        buf[0] = '\0';
        return 0;
    }
    std::size_t stored = static_cast<std::size_t>(wanted);
    // vsnprintf returns the untruncated length: with size 8 and 10 characters wanted, 7 are
    // stored.
    return stored < size ? stored : size - 1;
}

std::size_t format_bounded(char* buf, std::size_t size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::size_t n = vformat_bounded(buf, size, format, args);
    va_end(args);
    return n;
}

std::size_t copy_bounded(char* buf, std::size_t size, const char* text) {
    if (size == 0) {
        return 0;
    }
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) {
        n = size - 1;
    }
    if (n > 0) {
        // A null text has n 0 and skips the move.
        std::memmove(buf, text, n);
    }
    buf[n] = '\0';
    return n;
}

}  // namespace talvo
