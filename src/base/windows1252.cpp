/*
 * Converts between Windows-1252 and UTF-8 through one table for the bytes 0x80 to 0x9F; all other
 * bytes equal their code points. Towards UTF-8 every byte has a result, so that direction cannot
 * fail. The way back decodes a character, checks it, and searches the same table in reverse,
 * stopping at the first character it cannot convert.
 */
#include "base/windows1252.h"

#include <cstdint>

namespace talvo {
namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the upper half is Latin-1.
constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Three bytes hold 16 bits, enough for every table entry: 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::uint32_t windows1252_code_point(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : byte;
}

std::string windows1252_to_utf8(std::string_view text) {
    std::string out;
    // A starting size only: a byte can grow to two or three, as 0x80 does.
    out.reserve(text.size());
    for (char c : text) {
        append_utf8(out, windows1252_code_point(static_cast<unsigned char>(c)));
    }
    return out;
}

bool utf8_to_windows1252(std::string_view text, std::string& out) {
    // Cleared before text is read, so text must not be a view of out. After a false return, out
    // holds the characters converted before the bad one.
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        std::size_t length = 0;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1Fu;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0Fu;
            length = 3;
        } else {
            return false;  // four-byte characters are all outside Windows-1252
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end of text
        // is refused rather than read past.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms are refused.
        if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800)) {
            return false;
        }
        i += length;
        // These codes are their own byte values. 0x80 to 0x9F are left out on purpose, since those
        // bytes mean other characters.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out += static_cast<char>(code);
            continue;
        }
        bool found = false;
        // The position in the table gives the byte: 0x20AC is found at 0 and becomes 0x80, 0x0081
        // at 1 and becomes 0x81. Code point 0x80 is not in the table and is refused, as are
        // surrogates.
        for (unsigned b = 0; b < 32 && !found; ++b) {
            if (kHighControls[b] == code) {
                out += static_cast<char>(0x80 + b);
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace talvo
