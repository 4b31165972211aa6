// The template line reader's work space: one line of a template file at a time, read and
// unscrambled in place. The compiler keeps one from line to line, so that a line costs about
// its own bytes; dsstring::read_line reads through a fresh one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace talvo {

class TemplateLineBuffer {
  public:
    // Reads the next line of file by the rules of dsstring::read_line (the same limits, line
    // ends, scrambled reading and failures). False at end of file, where scrambled reading
    // of this file ends; the last line read is then gone.
    bool read(std::FILE* file);

    // The line without its line end, NUL-terminated; the caller may change its bytes. Holds
    // NUL bytes of its own only when it was unscrambled.
    char* text() { return bytes_.data(); }
    std::int32_t length() const { return length_; }
    // Bytes of the line as read, its line end included.
    std::int32_t raw_length() const { return raw_length_; }
    // Whether the line was the scramble marker (it reads as the empty line).
    bool marker() const { return marker_; }
    // Whether the line was unscrambled.
    bool unscrambled() const { return unscrambled_; }

  private:
    static constexpr std::size_t kSize = 1023;

    // Before each read the buffer is all line feeds, which tell where the bytes read end
    // (see read); only the bytes that the last read wrote are filled again.
    std::array<char, kSize> bytes_;
    std::size_t written_ = kSize;  // bytes to fill with line feeds before the next read
    std::int32_t length_ = 0;
    std::int32_t raw_length_ = 0;
    bool marker_ = false;
    bool unscrambled_ = false;
};

// A keyword or value of the template line just read: a NUL-terminated text inside the line
// buffer, valid until the next line is read. Empty by default.
class TemplateLinePart {
  public:
    TemplateLinePart() = default;
    TemplateLinePart(const char* text, std::int32_t length) : text_(text), length_(length) {}

    const char* c_str() const { return text_; }
    std::int32_t length() const { return length_; }
    std::string_view view() const { return {text_, static_cast<std::size_t>(length_)}; }
    // Exact, case-sensitive comparison of the whole text.
    bool equals(std::string_view text) const { return view() == text; }
    bool contains(std::string_view text) const {
        return view().find(text) != std::string_view::npos;
    }

  private:
    const char* text_ = "";
    std::int32_t length_ = 0;
};

}  // namespace talvo
