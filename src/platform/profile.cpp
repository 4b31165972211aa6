/*
 * Looks up and edits INI text as a list of lines that keep their own line ends. Each operation
 * splits the text and lets find_key locate the section and key; a lookup then copies the value
 * out, while an edit changes the lines concerned and joins the list again. The path-based
 * functions wrap these steps in a file read and, for a write, a whole-file replacement. No parsed
 * state is kept between calls.
 */
#include "platform/profile.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_format.h"
#include "base/text.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"
#include "platform/replaced_file.h"
#include "platform/unique_file.h"

namespace talvo {
namespace {

// A configuration file larger than this is surely not one.
constexpr std::size_t kMaxProfileBytes = std::size_t{64} << 20;

// One line of an INI file: its text without the line end, and the line end it had
// ("\n", "\r\n", or empty for a last line without one).
struct Line {
    std::string text;
    std::string end;
};

// Lengths are compared first, because a is a view without a terminator of its own; b must not be
// null.
bool same_name(std::string_view a, const char* b) {
    return a.size() == std::strlen(b) && ::strncasecmp(a.data(), b, a.size()) == 0;
}

// Reads the whole file, never waiting on a FIFO placed at its name (ENOENT when missing).
Status read_text(const char* path, std::string& text) {
    return read_regular_file(path, kMaxProfileBytes, text, Links::follow);
}

// A line end at the end of the text starts no further line: "a\r\nb\n" becomes a with CRLF and b
// with LF, and an empty text gives no lines.
std::vector<Line> split_lines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        Line line;
        if (lf == std::string::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            line.text = text.substr(pos, lf - pos);
            line.end = "\n";
            pos = lf + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            if (!line.end.empty()) {
                line.end = "\r\n";
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The section name when the line is a section header.
bool section_header(const std::string& line, std::string_view& name) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() != '[') {
        return false;
    }
    text.remove_prefix(1);
    std::size_t close = text.find(']');
    // Without a closing bracket, close is npos and the whole rest is the name, so "[A" names A.
    // The view must not outlive line.
    name = trim(text.substr(0, close));
    return true;
}

// The key and value when the line is a key line.
bool key_line(const std::string& line, std::string_view& key, std::string_view& value) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '#') {
        return false;
    }
    // The first '=' divides the line, so a value may hold more of them: "a = b = c" gives key "a"
    // and value "b = c".
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    key = trim(text.substr(0, equals));
    value = trim(text.substr(equals + 1));
    return true;
}

// Where section and key stand among the lines.
struct Place {
    bool section_found = false;
    std::size_t key_line = SIZE_MAX;      // the key's first line in the section
    std::size_t section_last = SIZE_MAX;  // last non-blank line of the first such section
    // A view into the lines that find_key was given; changing or destroying that line makes it
    // invalid.
    std::string_view value;
};

// Stops at the first matching key. Sections that repeat the name are searched too, but
// section_last describes just the first of them, so new keys go there. If key_line is still
// SIZE_MAX at the end, the key was not found.
Place find_key(const std::vector<Line>& lines, const char* section, const char* key) {
    Place place;
    bool in_section = false;
    bool in_first_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        std::string_view value;
        if (section_header(lines[i].text, name)) {
            in_section = same_name(name, section);
            in_first_section = in_section && !place.section_found;
            if (in_section && !place.section_found) {
                place.section_found = true;
                place.section_last = i;
            }
            continue;
        }
        // Blank lines do not move section_last: for "[A]", "x=1", "", "[B]" it stays at 1, and a
        // new key goes above the blank line that parts the sections.
        if (in_first_section && !trim(lines[i].text).empty()) {
            place.section_last = i;
        }
        if (in_section && key_line(lines[i].text, name, value) && same_name(name, key)) {
            place.key_line = i;
            place.value = value;
            return place;
        }
    }
    return place;
}

bool holds_any(const char* text, const char* characters) {
    return std::strpbrk(text, characters) != nullptr;
}

// The file a write replaces: the target of a symbolic link, else path itself.
}  // namespace

bool find_profile_value(const std::string& text, const char* section, const char* key,
                        std::string& value) {
    if (section == nullptr || key == nullptr) {
        return false;
    }
    std::vector<Line> lines = split_lines(text);
    Place place = find_key(lines, section, key);
    if (place.key_line == SIZE_MAX) {
        return false;
    }
    value = std::string(place.value);
    return true;
}

std::size_t get_private_profile_string(const char* section, const char* key,
                                       const char* default_text, char* buffer, std::size_t size,
                                       const char* path) {
    std::string text;
    std::string value;
    // A null path, a failed read and a missing key all lead to the default; a key that is present
    // with an empty value gives an empty text instead.
    if (path != nullptr && read_text(path, text) && find_profile_value(text, section, key, value)) {
        return copy_bounded(buffer, size, value.c_str());
    }
    return copy_bounded(buffer, size, default_text ? default_text : "");
}

std::int32_t get_private_profile_int(const char* section, const char* key,
                                     std::int32_t default_value, const char* path) {
    char text[256];
    // The empty default makes a missing key and an empty value look alike here: both give length
    // 0.
    if (get_private_profile_string(section, key, "", text, sizeof text, path) == 0) {
        return default_value;
    }
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" ends as
        // 1.
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    }
    if (negative) {
        // For "-5" this gives 4294967291, which the cast below turns into -5.
        value = 0u - value;
    }
    return static_cast<std::int32_t>(value);
}

namespace {

// Refuses characters that would change how the written line is read back: a line end would split
// it, a ']' would end the section name early, and an '=' would move part of the key into the
// value.
bool bad_names(const char* section, const std::vector<ProfileValue>& values) {
    bool bad = section == nullptr || holds_any(section, "\r\n]");
    for (const ProfileValue& value : values) {
        bad = bad || value.key.empty() || holds_any(value.key.c_str(), "\r\n=") ||
              holds_any(value.text.c_str(), "\r\n");
    }
    return bad;
}

std::string join_lines(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) {
        text += line.text;
        text += line.end;
    }
    return text;
}

// Expects names that bad_names has accepted. find_key runs again for each value, because an
// insertion shifts the line indexes and may have added the section.
void set_values(std::vector<Line>& lines, const char* section,
                const std::vector<ProfileValue>& values) {
    std::string newline = (!lines.empty() && lines.front().end == "\r\n") ? "\r\n" : "\n";
    for (const ProfileValue& value : values) {
        std::string key_text = value.key + "=" + value.text;
        Place place = find_key(lines, section, value.key.c_str());
        if (place.key_line != SIZE_MAX) {
            lines[place.key_line].text = key_text;
            continue;
        }
        // A last line without a line end gets one first, or a line added after it would run on:
        // "a=1" and "b=2" would join as "a=1b=2".
        if (!lines.empty() && lines.back().end.empty()) {
            lines.back().end = newline;
        }
        if (place.section_found) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.section_last) + 1,
                         Line{key_text, newline});
        } else {
            if (!lines.empty() && !trim(lines.back().text).empty()) {
                lines.push_back(Line{"", newline});
            }
            lines.push_back(Line{"[" + std::string(section) + "]", newline});
            lines.push_back(Line{key_text, newline});
        }
    }
}

}  // namespace

bool set_profile_values(std::string& text, const char* section,
                        const std::vector<ProfileValue>& values) {
    if (bad_names(section, values)) {
        return false;
    }
    std::vector<Line> lines = split_lines(text);
    set_values(lines, section, values);
    text = join_lines(lines);
    return true;
}

bool remove_profile_key(std::string& text, const char* section, const char* key) {
    if (section == nullptr || key == nullptr) {
        return false;
    }
    std::vector<Line> lines = split_lines(text);
    bool removed = false;
    // Each erase shifts the later lines, so the search starts again until no match is left. This
    // also reaches repeats of the key in later sections of the same name.
    for (Place place = find_key(lines, section, key); place.key_line != SIZE_MAX;
         place = find_key(lines, section, key)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(place.key_line));
        removed = true;
    }
    if (removed) {
        text = join_lines(lines);
    }
    return removed;
}

Status write_private_profile_values(const char* section, const std::vector<ProfileValue>& values,
                                    const char* path) {
    const char* where = path != nullptr ? path : "";
    if (path == nullptr || path[0] == '\0' || bad_names(section, values)) {
        return Status::from_errno("write (a name or value that cannot stand in the file)", where,
                                  EINVAL);
    }
    // Written through its links as any file written whole is (see AtomicFile).
    std::string target;
    if (Status followed = follow_links(path, target); !followed) {
        return followed;
    }
    std::string content;
    // ENOENT passes: a missing file counts as empty text and is created by the write.
    if (Status read = read_text(target.c_str(), content); !read && read.error() != ENOENT) {
        // An unreadable file is never replaced by a new one.
        return read;
    }
    std::vector<Line> lines = split_lines(content);
    set_values(lines, section, values);

    struct stat st;
    bool existed = ::stat(target.c_str(), &st) == 0;
    // Replacing by rename needs write permission on the folder, not on the file, so the file's own
    // is tested here. The mode bits are tested too, because access succeeds for root without them.
    if (existed && ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        return Status::from_errno("write", target, EACCES);  // a read-only file stays as it is
    }
    std::string replaced = join_lines(lines);
    // The replacement takes the file's permission bits, as every file written whole does.
    return write_whole_file(target, replaced.data(), replaced.size(), FileAccess::usual, true);
}

Status write_private_profile_string(const char* section, const char* key, const char* text,
                                    const char* path) {
    if (key == nullptr || text == nullptr) {
        return Status::from_errno("write", path != nullptr ? path : "", EINVAL);
    }
    return write_private_profile_values(section, {{key, text}}, path);
}

}  // namespace talvo
