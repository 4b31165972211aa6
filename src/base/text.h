// Small text helpers on plain byte strings.
#pragma once

#include <cctype>
#include <string_view>

namespace talvo {

// text without its leading and trailing white space (isspace in the C locale).
inline std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace talvo
