// The template line reader: TemplateLineBuffer::read, which every template file is read
// through, with the scrambled reading it switches on at the scramble marker line, and
// dsstring::read_line on top of it.
#include <cstring>

#include "support/dsstring.h"
#include "support/failure.h"
#include "support/scramble.h"
#include "support/template_line_buffer.h"

namespace talvo {
namespace {

constexpr const char* kStringFailure = "String failure.";
// A line must be shorter than 1015 with its line end.
constexpr std::size_t kLineLimit = 1015;
constexpr std::string_view kMarker = kScrambleMarker;

void begin_decryption(const std::FILE* file) {
    ScrambleState& state = scramble_state();
    check_assertion_void(state.file == nullptr, "bad decryption usage");
    check_assertion_void(!state.on, "bad decryption usage");
    state.generator = kScrambleSeed;
    state.on = true;
    state.file = file;
}

}  // namespace

bool TemplateLineBuffer::read(std::FILE* file) {
    check_assertion_void(file != nullptr, kStringFailure);
    ScrambleState& scramble = scramble_state();
    const bool scrambled = scramble.on && scramble.file == file;
    // One read brings at most 1022 bytes, its line end included. The buffer is all line
    // feeds before it: fgets writes the bytes read and a NUL and leaves the rest, so the
    // first line feed is either the line's own (a NUL right after it) or the first filler
    // byte (a NUL right before it), and a NUL before the end was read from the file.
    char* line = bytes_.data();
    std::memset(line, '\n', written_);
    written_ = kSize;  // a failed read may have written anywhere
    if (std::fgets(line, kSize, file) == nullptr) {
        if (scrambled) {
            end_decryption();
        }
        return false;
    }
    std::size_t end = kSize - 1;
    if (const void* found = std::memchr(line, '\n', kSize)) {
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - line);
        end = at + 1 < kSize && line[at + 1] == '\0' ? at + 1 : at - 1;
    }
    written_ = end + 1;
    // A plain line also ends at a lone carriage return: the bytes after it go back to the
    // stream and are read as the next line. A scrambled line ends only at a line feed, since
    // its scrambled bytes may hold a carriage return. (A stream that cannot seek back keeps
    // the line whole.)
    if (!scrambled) {
        if (const void* found = std::memchr(line, '\r', end)) {
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - line);
            if (at + 1 < end && line[at + 1] != '\n' &&
                std::fseek(file, -static_cast<long>(end - at - 1), SEEK_CUR) == 0) {
                end = at + 1;
                line[end] = '\0';
            }
        }
    }
    check_assertion_void(std::memchr(line, '\0', end) == nullptr, "NUL byte in template line");
    check_assertion_void(end < kLineLimit, "dsstring input buffer overflow");
    std::size_t length = end;
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) {
        --length;
    }
    line[length] = '\0';
    raw_length_ = static_cast<std::int32_t>(end);
    length_ = static_cast<std::int32_t>(length);
    marker_ = std::string_view(line, length) == kMarker;
    unscrambled_ = scrambled && !marker_;
    if (marker_) {
        begin_decryption(file);
        line[0] = '\0';
        length_ = 0;
    } else if (scrambled) {
        for (std::size_t i = 0; i < length; ++i) {
            scramble.generator = scramble_next(scramble.generator);
            unsigned char c = static_cast<unsigned char>(line[i]);
            line[i] =
                static_cast<char>(static_cast<unsigned char>(c - scramble_key(scramble.generator)));
        }
    }
    return true;
}

int dsstring::read_line(std::FILE* file) {
    TemplateLineBuffer line;
    if (!line.read(file)) {
        return 0;
    }
    // The string takes the line as read (its storage as that assignment leaves it), then
    // loses the line end.
    set_content(line.text(), line.raw_length());
    length_ = line.length();
    buffer_[length_] = '\0';
    if (line.marker()) {
        assign("");
    }
    return 1;
}

void skip_byte_order_mark(std::FILE* file) {
    int first = getc_unlocked(file);
    if (first != 0xEF) {
        if (first != EOF) {
            ungetc(first, file);
        }
        return;
    }
    int second = getc_unlocked(file);
    int third = getc_unlocked(file);
    if (second != 0xBB || third != 0xBF) {
        std::fseek(file, 0, SEEK_SET);
    }
}

void end_decryption() {
    ScrambleState& state = scramble_state();
    state.on = false;
    state.file = nullptr;
}

}  // namespace talvo
