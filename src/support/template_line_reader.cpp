// The template line reader: dsstring::read_line, which every template file is read through,
// with the scrambled reading it switches on at the scramble marker line.
#include <cstring>

#include "support/dsstring.h"
#include "support/failure.h"
#include "support/scramble.h"

namespace talvo {
namespace {

constexpr const char* kStringFailure = "String failure.";
// One read brings at most 1022 characters; a line must be shorter than 1015 with its line
// end.
constexpr std::size_t kLineBufferSize = 1023;
constexpr std::size_t kLineLimit = 1015;

void begin_decryption(const std::FILE* file) {
    ScrambleState& state = scramble_state();
    check_assertion_void(state.file == nullptr, "bad decryption usage");
    check_assertion_void(!state.on, "bad decryption usage");
    state.generator = kScrambleSeed;
    state.on = true;
    state.file = file;
}

}  // namespace

int dsstring::read_line(std::FILE* file) {
    check_assertion_void(file != nullptr, kStringFailure);
    ScrambleState& scramble = scramble_state();
    const bool scrambled = scramble.on && scramble.file == file;
    // One read brings at most 1022 bytes, its line end included. The buffer is filled with
    // line feeds first: fgets writes the bytes read and a NUL and leaves the rest, so the
    // first line feed is either the line's own (a NUL right after it) or the first filler
    // byte (a NUL right before it), and a NUL before the end was read from the file.
    char line[kLineBufferSize];
    std::memset(line, '\n', sizeof line);
    if (std::fgets(line, sizeof line, file) == nullptr) {
        if (scrambled) {
            end_decryption();
        }
        return 0;
    }
    std::size_t end = sizeof line - 1;
    if (const void* found = std::memchr(line, '\n', sizeof line)) {
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - line);
        end = at + 1 < sizeof line && line[at + 1] == '\0' ? at + 1 : at - 1;
    }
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
    assign(line);
    strip_line_end();
    if (equals(kScrambleMarker)) {
        begin_decryption(file);
        assign("");
        return 1;
    }
    if (scrambled) {
        for (std::int32_t i = 0; i < length_; ++i) {
            scramble.generator = scramble_next(scramble.generator);
            unsigned char c = static_cast<unsigned char>(buffer_[i]);
            buffer_[i] =
                static_cast<char>(static_cast<unsigned char>(c - scramble_key(scramble.generator)));
        }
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
