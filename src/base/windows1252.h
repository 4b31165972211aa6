// Texts on the handheld and in its records are Windows-1252 bytes; JSON and the terminal
// want UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

// The UTF-8 form of Windows-1252 text. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same number, as
// Windows converts them.
std::string windows1252_to_utf8(std::string_view text);

// The Windows-1252 form of UTF-8 text into out; false when text is not valid UTF-8 or holds
// a character that Windows-1252 has no byte for.
bool utf8_to_windows1252(std::string_view text, std::string& out);

// The Unicode code point of one Windows-1252 byte (undefined bytes as above).
std::uint32_t windows1252_code_point(unsigned char byte);

// Appends the UTF-8 bytes of a code point below 0x10000 to out.
void append_utf8(std::string& out, std::uint32_t code);

}  // namespace talvo
