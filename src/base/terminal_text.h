// Outside text (file names, template and chart lines) on its way to a terminal: escaped so
// that no byte in it can move the cursor, change colours or hide what follows.
#pragma once

#include <string>
#include <string_view>

namespace talvo {

// text with every control character (C0, DEL and, in UTF-8 text, C1) written as \xHH. Valid
// UTF-8 otherwise passes unchanged; in text that is not valid UTF-8 every byte from 0x80 up
// is escaped too. A backslash stays as it is.
std::string escape_for_terminal(std::string_view text);

// text with every C0 control character and DEL written as \xHH and every other byte as it
// is: for trace and HotSync log lines, whose texts are the system's own 8-bit bytes.
std::string escape_control_bytes(std::string_view text);

}  // namespace talvo
