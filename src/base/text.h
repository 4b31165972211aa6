// Small text helpers on plain byte strings.
#pragma once

#include <string_view>

namespace talvo {

// Whether c is white space as isspace sees it in the C locale (blank, tab, line feed,
// vertical tab, form feed, carriage return), whatever locale the process has set.
inline bool is_c_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// text without its leading and trailing white space (isspace in the C locale).
inline std::string_view trim(std::string_view text) {
    while (!text.empty() && is_c_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_c_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace talvo
