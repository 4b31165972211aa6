// dsstring: the text type of the whole system. Text is bytes with no encoding. Storage is
// exact-fit: a new string holds 63 characters; a growing assignment or append reallocates
// to exactly the new length, and an assignment that leaves 63 or more characters spare
// shrinks the buffer to exactly the text. Null texts and misuse fail the assertion
// "String failure.".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/printf_attr.h"

namespace talvo {

class dsstring {
  public:
    static constexpr std::int32_t kInitialCapacity = 63;

    dsstring();
    explicit dsstring(const char* text);
    dsstring(const dsstring& other);
    dsstring& operator=(const dsstring& other);
    ~dsstring() = default;

    const char* c_str() const { return buffer_.get(); }
    std::int32_t length() const { return length_; }
    // Characters the buffer holds without reallocating (its terminator not counted).
    std::int32_t capacity() const { return capacity_; }
    // Replaces the buffer by an empty one of capacity n.
    void reserve(std::int32_t n);

    void assign(const char* text);
    void assign(const dsstring& other);
    // The first n characters of text (all of it when it is not longer than n).
    void assign_prefix(const char* text, std::int32_t n);

    // An empty text changes nothing.
    void append(const char* text);
    void append(const dsstring& other);
    void append_int(std::int32_t value);

    // out := the printf result of format. format must not be null and must be shorter than
    // 960 characters; a result longer than 1023 characters is cut to 1023.
    static void format(dsstring& out, const char* format, ...) TALVO_PRINTF(2, 3);

    // The first / last n characters (the whole string when it is not longer than n).
    dsstring left(std::int32_t n) const;
    dsstring right(std::int32_t n) const;
    // Returns the text before the first separator and keeps the text after it (the
    // separator is dropped). Without a separator returns everything and becomes empty.
    dsstring pop_token(char separator);
    // Index of the first occurrence of text, or -1.
    std::int32_t find(const char* text) const;
    bool contains(const char* text) const { return find(text) >= 0; }

    void trim_left();       // leading white space (isspace)
    void trim_right();      // trailing white space (isspace)
    void strip_line_end();  // every trailing CR and LF
    void capitalize_first();
    // Appends full stops up to width characters (at most 255 per call).
    void pad_with_dots(std::int32_t width);
    // Every byte outside 32..126 becomes '_'.
    void make_printable();
    // The nine forbidden file-name characters become '_', then make_printable.
    void make_file_name();

    bool equals(const char* text) const;
    bool not_equals(const char* text) const { return !equals(text); }

    // The template line reader (template_line_reader.cpp). Reads the next line of file into
    // this string, without its line end, unscrambling it when the file is a scrambled
    // template. A plain line ends at LF, CR LF or a lone CR; a scrambled line at LF (CR LF).
    // Returns 1, or 0 at end of file (string unchanged). A line of 1015 or more characters
    // with its line end fails "dsstring input buffer overflow"; a NUL byte in a line fails
    // "NUL byte in template line".
    int read_line(std::FILE* file);

  private:
    // Puts text (n characters) in place of the content, reallocating as the storage rules say.
    void set_content(const char* text, std::int32_t n);
    void replace_buffer(std::int32_t capacity);

    std::int32_t capacity_;
    std::int32_t length_;
    std::unique_ptr<char[]> buffer_;
};

// Switches scrambled reading off (the template passes call it after closing a file).
void end_decryption();

// Called on a template file just opened: skips a UTF-8 byte-order mark at its start, which is
// not part of the first line (a seekable file; anything else is left where it is).
void skip_byte_order_mark(std::FILE* file);

// Character tests on plain texts.
bool is_blank(int c);  // space, tab, LF, CR
bool is_blank_text(const char* text);
// First character that is blank or sep, or null (also for a null or empty text).
const char* find_separator(const char* text, char sep);
// First character that is neither blank nor sep, or null (also for a null or empty text).
const char* skip_separators(const char* text, char sep);
// 0..15 for hex digits, 255 for anything else.
unsigned hex_digit_value(int c);
// In-place forms on plain texts; a null or empty text is left alone.
void make_printable(char* text);
void make_file_name(char* text);

}  // namespace talvo
