// How the link layer shows a byte in its messages: "0x1f".
#pragma once

#include <string>

namespace talvo {

inline std::string hex_byte(unsigned value) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "0x";
    text += digits[(value >> 4) & 0xf];
    text += digits[value & 0xf];
    return text;
}

}  // namespace talvo
