// Escaping outside text for the terminal: control characters never reach it, readable text
// stays readable.
#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo {
namespace {

TEST(TerminalText, EscapesControlsAndBytesThatAreNotUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain text, 100% \\ ok", "plain text, 100% \\ ok"},
        {"\x1b[31mred\x07", "\\x1B[31mred\\x07"},
        {"tab\there\nnew\rline", "tab\\x09here\\x0Anew\\x0Dline"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"del\x7f", "del\\x7F"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\xC2\\x9B31m"},                           // a UTF-8 C1 control
        {"Caf\xE9", "Caf\\xE9"},                        // Windows-1252
        {"\xC3\xA9 and \xE9", "\\xC3\\xA9 and \\xE9"},  // mixed: all high bytes
        {"\x9B"
         "31m",
         "\\x9B31m"},                                  // 8-bit CSI
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"cut \xE2\x82", "cut \\xE2\\x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_for_terminal(c.in), c.out) << testing::PrintToString(c.in);
    }
}

// Trace lines: control bytes cannot break or forge a line; Windows-1252 letters of names
// stay readable as they are.
TEST(EscapeControlBytes, ControlBytesAreEscapedEverythingElseKept) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"DOE JOHN.pat", "DOE JOHN.pat"},
        {"x\nException: forged", "x\\x0AException: forged"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\r\x1B[2J\x7F", "\\x09\\x0D\\x1B[2J\\x7F"},
        {"M\xFCller \xC3\xA9 \x9B back\\slash", "M\xFCller \xC3\xA9 \x9B back\\slash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_control_bytes(c.in), c.out) << testing::PrintToString(c.in);
    }
}

}  // namespace
}  // namespace talvo
