/*
 * Implements an owning byte string, plus character tests and in-place rewrites on plain C texts.
 * Assignments funnel into set_content, which either reuses the buffer or builds one of exactly the
 * new size; append has its own growth path and never shrinks. Buffer, capacity_ and length_ must
 * change together: the allocation is one byte larger than capacity_, and the terminator sits at
 * index length_. Pieces of a string are returned as new strings, so a string can be reassigned
 * from its own parts.
 */
#include "support/dsstring.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "base/bounded_format.h"
#include "support/failure.h"

namespace talvo {
namespace {

constexpr const char* kStringFailure = "String failure.";
constexpr std::int32_t kFormatMaxLength = 960;
constexpr std::size_t kFormatBufferSize = 1024;
constexpr std::int32_t kMaxDots = 255;
constexpr char kForbiddenInFileNames[] = {'\\', '/', ':', '*', '?', '"', '<', '>', '|'};

std::int32_t text_length(const char* text) {
    return static_cast<std::int32_t>(std::strlen(text));
}

bool is_printable(unsigned char c) {
    return c >= 32 && c <= 126;
}

}  // namespace

dsstring::dsstring() : capacity_(0), length_(0) {
    replace_buffer(kInitialCapacity);
}

dsstring::dsstring(const char* text) : dsstring() {
    assign(text);
}

dsstring::dsstring(const dsstring& other) : dsstring() {
    assign(other);
}

dsstring& dsstring::operator=(const dsstring& other) {
    if (this != &other) {
        assign(other);
    }
    return *this;
}

// The old content is dropped, not carried over. With capacity 0 the allocation is a single byte,
// so both terminator writes hit the same valid position.
void dsstring::replace_buffer(std::int32_t capacity) {
    buffer_ = std::make_unique<char[]>(static_cast<std::size_t>(capacity) + 1);
    capacity_ = capacity;
    length_ = 0;
    buffer_[0] = '\0';
    buffer_[capacity] = '\0';
}

// A negative n counts as 0. The reserved room lasts only while appends or assignments of similar
// length follow: after reserve(200), assigning 10 characters meets 200 >= 10 + 63 and shrinks the
// capacity to 10.
void dsstring::reserve(std::int32_t n) {
    replace_buffer(n < 0 ? 0 : n);
}

void dsstring::set_content(const char* text, std::int32_t n) {
    // With the initial capacity of 63, a text of 1 to 63 characters reuses the buffer, but an
    // empty one meets 63 >= 0 + 63 and leaves capacity 0. A text of 64 needs a new buffer.
    if (n > capacity_ || capacity_ >= n + kInitialCapacity) {
        // text may lie in the old buffer: build the new one before letting go of it.
        auto fresh = std::make_unique<char[]>(static_cast<std::size_t>(n) + 1);
        std::memcpy(fresh.get(), text, static_cast<std::size_t>(n));
        fresh[n] = '\0';
        buffer_ = std::move(fresh);
        capacity_ = n;
    } else {
        // memmove rather than memcpy, because text may be a part of this same buffer and overlap
        // the destination.
        std::memmove(buffer_.get(), text, static_cast<std::size_t>(n));
        buffer_[n] = '\0';
    }
    length_ = n;
}

void dsstring::assign(const char* text) {
    check_assertion_void(text != nullptr, kStringFailure);
    set_content(text, text_length(text));
}

void dsstring::assign(const dsstring& other) {
    set_content(other.c_str(), other.length());
}

void dsstring::assign_prefix(const char* text, std::int32_t n) {
    check_assertion_void(text != nullptr, kStringFailure);
    // strnlen looks at no more than n bytes, so text needs no terminator within them. A zero or
    // negative n gives the empty string.
    std::int32_t len =
        n <= 0 ? 0 : static_cast<std::int32_t>(strnlen(text, static_cast<size_t>(n)));
    set_content(text, len);
}

void dsstring::append(const char* text) {
    check_assertion_void(text != nullptr, kStringFailure);
    std::int32_t n = text_length(text);
    if (n == 0) {
        return;
    }
    std::int32_t new_length = length_ + n;
    if (new_length > capacity_) {
        // The old buffer is released only after both copies, so text may point into this string.
        // Growth is to the exact length, so a further non-empty append reallocates again unless a
        // shorter assignment has made room.
        auto fresh = std::make_unique<char[]>(static_cast<std::size_t>(new_length) + 1);
        std::memcpy(fresh.get(), buffer_.get(), static_cast<std::size_t>(length_));
        std::memcpy(fresh.get() + length_, text, static_cast<std::size_t>(n));
        fresh[new_length] = '\0';
        buffer_ = std::move(fresh);
        capacity_ = new_length;
    } else {
        std::memmove(buffer_.get() + length_, text, static_cast<std::size_t>(n));
        buffer_[new_length] = '\0';
    }
    length_ = new_length;
}

void dsstring::append(const dsstring& other) {
    if (other.length() > 0) {
        // The copy keeps the appended characters and their terminator apart from the buffer being
        // written. Appending "ab" to itself gives "abab".
        dsstring copy(other);  // other may be this string
        append(copy.c_str());
    }
}

void dsstring::append_int(std::int32_t value) {
    char digits[16];
    format_bounded(digits, sizeof digits, "%d", static_cast<int>(value));
    append(digits);
}

void dsstring::format(dsstring& out, const char* format, ...) {
    check_assertion_void(format != nullptr, kStringFailure);
    check_assertion_void(text_length(format) < kFormatMaxLength, kStringFailure);
    // The result is built in a local buffer and assigned last, so an argument may point into out's
    // own text.
    char text[kFormatBufferSize];
    std::va_list args;
    va_start(args, format);
    vformat_bounded(text, sizeof text, format, args);
    va_end(args);
    out.assign(text);
}

dsstring dsstring::left(std::int32_t n) const {
    dsstring result;
    result.assign_prefix(c_str(), n);
    return result;
}

dsstring dsstring::right(std::int32_t n) const {
    dsstring result;
    if (n <= 0) {
        result.assign("");
    } else if (n >= length_) {
        result.assign(*this);
    } else {
        // The tail starts at length_ - n and runs to the terminator: for "report" and n = 2 it
        // starts at index 4 and gives "rt".
        result.assign(c_str() + (length_ - n));
    }
    return result;
}

dsstring dsstring::pop_token(char separator) {
    const char* found = std::strchr(c_str(), separator);
    // strchr finds the terminator when asked for '\0', so that separator is ruled out explicitly
    // and treated as not found.
    if (separator == '\0' || found == nullptr) {
        dsstring whole(*this);
        assign("");
        return whole;
    }
    std::int32_t i = static_cast<std::int32_t>(found - c_str());
    // Both parts are copied before this string is overwritten. With "a,b,c" and ',', i is 1, the
    // result is "a" and right(3) leaves "b,c". A text ending in the separator leaves an empty
    // string, just as taking the last token does, so a caller cannot tell the two apart by the
    // remainder.
    dsstring before = left(i);
    dsstring after = right(length_ - i - 1);
    assign(after);
    return before;
}

// An empty text is found at index 0, even in an empty string.
std::int32_t dsstring::find(const char* text) const {
    check_assertion_void(text != nullptr, kStringFailure);
    const char* found = std::strstr(c_str(), text);
    return found ? static_cast<std::int32_t>(found - c_str()) : -1;
}

void dsstring::trim_left() {
    std::int32_t skip = 0;
    // The cast matters: isspace is undefined for negative values other than EOF, which bytes above
    // 127 become where char is signed. isspace also takes vertical tab and form feed, which
    // is_blank does not.
    while (skip < length_ && std::isspace(static_cast<unsigned char>(buffer_[skip]))) {
        ++skip;
    }
    if (skip > 0) {
        std::memmove(buffer_.get(), buffer_.get() + skip, static_cast<std::size_t>(length_ - skip));
        length_ -= skip;
        buffer_[length_] = '\0';
    }
}

void dsstring::trim_right() {
    while (length_ > 0 && std::isspace(static_cast<unsigned char>(buffer_[length_ - 1]))) {
        --length_;
    }
    buffer_[length_] = '\0';
}

void dsstring::strip_line_end() {
    while (length_ > 0 && (buffer_[length_ - 1] == '\r' || buffer_[length_ - 1] == '\n')) {
        --length_;
    }
    buffer_[length_] = '\0';
}

void dsstring::capitalize_first() {
    if (length_ > 0) {
        buffer_[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer_[0])));
    }
}

void dsstring::pad_with_dots(std::int32_t width) {
    if (length_ >= width) {
        return;
    }
    // For length 10 and width 300 the count of 290 is cut to 255, giving 265 characters; the limit
    // also keeps the fill within the local array.
    std::int32_t count = width - length_;
    if (count > kMaxDots) {
        count = kMaxDots;
    }
    char dots[kMaxDots + 1];
    std::memset(dots, '.', static_cast<std::size_t>(count));
    dots[count] = '\0';
    append(dots);
}

void dsstring::make_printable() {
    // The qualifier is needed because the member of the same name hides the free function. The
    // rewrite replaces byte for byte and never writes a terminator, so length_ stays right.
    talvo::make_printable(buffer_.get());
}

void dsstring::make_file_name() {
    talvo::make_file_name(buffer_.get());
}

bool dsstring::equals(const char* text) const {
    check_assertion_void(text != nullptr, kStringFailure);
    return std::strcmp(c_str(), text) == 0;
}

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_blank_text(const char* text) {
    if (text == nullptr) {
        return true;
    }
    for (; *text != '\0'; ++text) {
        if (!is_blank(static_cast<unsigned char>(*text))) {
            return false;
        }
    }
    return true;
}

const char* find_separator(const char* text, char sep) {
    if (text == nullptr) {
        return nullptr;
    }
    for (; *text != '\0'; ++text) {
        if (is_blank(static_cast<unsigned char>(*text)) || *text == sep) {
            return text;
        }
    }
    return nullptr;
}

const char* skip_separators(const char* text, char sep) {
    if (text == nullptr) {
        return nullptr;
    }
    for (; *text != '\0'; ++text) {
        if (!is_blank(static_cast<unsigned char>(*text)) && *text != sep) {
            return text;
        }
    }
    return nullptr;
}

unsigned hex_digit_value(int c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    // 255 lies outside the digit range 0..15, so callers must test for it before combining digits.
    return 255;
}

void make_printable(char* text) {
    if (text == nullptr) {
        return;
    }
    // Works on single bytes, so a UTF-8 character of two bytes becomes two underscores.
    for (; *text != '\0'; ++text) {
        if (!is_printable(static_cast<unsigned char>(*text))) {
            *text = '_';
        }
    }
}

void make_file_name(char* text) {
    if (text == nullptr) {
        return;
    }
    for (char* p = text; *p != '\0'; ++p) {
        for (char forbidden : kForbiddenInFileNames) {
            if (*p == forbidden) {
                *p = '_';
            }
        }
    }
    // Runs over the whole text again to catch control bytes and bytes above 126, which are not in
    // the forbidden list.
    make_printable(text);
}

}  // namespace talvo
