// The profile layer: the Win32 private-profile (INI file) functions that the configuration
// store relies on. An INI file holds "[SECTION]" lines, each followed by "KEY=VALUE" lines.
// Section and key names compare case-insensitively (ASCII); values are trimmed of white
// space; lines may end in LF or CRLF; lines that start with ';' or '#' are comments. Within
// a section the first line of a key counts. A missing file, section or key gives the default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace talvo {

// Copies the value of key in section of the INI file at path, or default_text when there is
// none (null counts as empty), into buffer (size bytes, at least 1). A longer text is cut to
// size - 1 characters. Returns the number of characters stored.
std::size_t get_private_profile_string(const char* section, const char* key,
                                       const char* default_text, char* buffer, std::size_t size,
                                       const char* path);

// One key and the text to set it to.
struct ProfileValue {
    std::string key;
    std::string text;
};

// The value of key in section of INI text that the caller read (a file that must be read in
// a way of its own), found as get_private_profile_string finds it; false when there is none.
bool find_profile_value(const std::string& text, const char* section, const char* key,
                        std::string& value);

// The value of key as an integer: an optional sign and the decimal digits that follow it
// (nothing else read; no digits read as 0; wraps at 32 bits). default_value when the key is
// missing or its value is empty.
std::int32_t get_private_profile_int(const char* section, const char* key,
                                     std::int32_t default_value, const char* path);

// Sets key in section to text: replaces the key's first line in the section, else adds the
// line at the end of the section, else adds the section at the end of the file (creating the
// file when there is none). Every other line stays as it was. The file is replaced
// atomically (written under a temporary name beside it, synced to disk, renamed into place)
// and keeps its permissions; a symbolic link is written through as AtomicFile does. Fails
// when the file is read-only (no write permission bit, or not writable by this process),
// could not be read or written, or when a name or the text holds a line end (or the key '=',
// or the section ']'); the file is then unchanged.
Status write_private_profile_string(const char* section, const char* key, const char* text,
                                    const char* path);

// Sets every key of values in section of INI text (the text of a file that must be read
// and written in a way of its own), as write_private_profile_values sets them, keeping
// every other line. False, with text unchanged, when a name or value holds a line end (or
// the key '=', or the section ']').
bool set_profile_values(std::string& text, const char* section,
                        const std::vector<ProfileValue>& values);
// Removes every line of key in section of INI text; false when there was none.
bool remove_profile_key(std::string& text, const char* section, const char* key);

// Sets every key of values in section as write_private_profile_string does, all in one
// atomic replacement of the file, so a reader sees either none or all of them. The failure
// names what was done, the file and the reason; the file is then unchanged.
Status write_private_profile_values(const char* section, const std::vector<ProfileValue>& values,
                                    const char* path);

}  // namespace talvo
