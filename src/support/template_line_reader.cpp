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
    // One read brings at most 1022 bytes, its line end included. A plain line ends at a line
    // feed, a carriage return and line feed, or a lone carriage return; a scrambled line only
    // at a line feed, since its scrambled bytes may hold a carriage return.
    char line[kLineBufferSize];
    std::size_t count = 0;
    while (count < kLineBufferSize - 1) {
        int c = getc_unlocked(file);
        if (c == EOF) {
            break;
        }
        line[count++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
        if (c == '\r' && !scrambled) {
            int next = getc_unlocked(file);
            if (next == '\n' && count < kLineBufferSize - 1) {
                line[count++] = '\n';
            } else if (next != EOF) {
                ungetc(next, file);
            }
            break;
        }
    }
    if (count == 0) {
        if (scrambled) {
            end_decryption();
        }
        return 0;
    }
    line[count] = '\0';
    check_assertion_void(std::memchr(line, '\0', count) == nullptr, "NUL byte in template line");
    check_assertion_void(count < kLineLimit, "dsstring input buffer overflow");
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
