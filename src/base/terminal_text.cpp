/*
 * Turns outside text into text that shows its control characters as \xHH instead of acting on
 * them. The terminal form first checks the whole text for UTF-8, then walks it again one sequence
 * at a time, using the same decoder in both passes, and escapes or copies each sequence. The form
 * for control bytes looks at single bytes and needs no decoding.
 */
#include "base/terminal_text.h"

#include <cstdint>

#include "base/bounded_format.h"

namespace talvo {
namespace {

// The length of the UTF-8 sequence at text[at] (its code point in cp), or 0 when none starts
// there: overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
std::size_t utf8_sequence(std::string_view text, std::size_t at, std::uint32_t& cp) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    // Leads 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong
    // forms, so none of them starts a sequence.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) {
        return 0;
    }
    // The shift leaves the lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. E2 82
    // AC gives 2, then 0x82, then 0x20AC.
    cp = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        cp = cp << 6 | (next & 0x3Fu);
    }
    // Indexed by length. E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t cp = 0;
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
        } else if (std::size_t length = utf8_sequence(text, at, cp); length != 0) {
            at += length;
        } else {
            return false;
        }
    }
    return true;
}

void append_escaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        char hex[8];
        // The cast through unsigned char keeps a negative char from being sign-extended: 0x9B
        // would otherwise format as FFFFFF9B and be cut by the buffer.
        format_bounded(hex, sizeof hex, "\\x%02X",
                       static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += hex;
    }
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
    // Decided once for the whole text: a single bad byte makes every byte from 0x80 up come out
    // escaped, even those in well-formed sequences.
    const bool utf8 = valid_utf8(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) {
                append_escaped(out, text.substr(at, 1));
            } else {
                out += static_cast<char>(c);
            }
            ++at;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t length = utf8 ? utf8_sequence(text, at, cp) : 0;
        if (length == 0) {
            append_escaped(out, text.substr(at, 1));
            // One byte only, so that the next one is judged on its own.
            ++at;
        } else if (cp <= 0x9F) {
            // C1 controls take two bytes in UTF-8, and both are escaped: C2 9B becomes \xC2\x9B.
            append_escaped(out, text.substr(at, length));
            at += length;
        } else {
            out += text.substr(at, length);
            at += length;
        }
    }
    return out;
}

std::string escape_control_bytes(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace talvo
