// The template line reader: dsstring::read_line, which every template file is read through,
// with the scrambled reading it switches on at the scramble marker line.
#include <cstring>

#include "support/dsstring.h"
#include "support/failure.h"
#include "support/scramble.h"

namespace talvo {
namespace {

constexpr const char* kStringFailure = "String failure.";
// One fgets brings at most 1022 characters; a line must be shorter than 1015 with its line
// feed.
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
    // fgets leaves the bytes after the line's terminating NUL alone, so with the buffer
    // filled with line feeds first, the last NUL ends the line and any earlier one was read.
    char line[kLineBufferSize];
    std::memset(line, '\n', sizeof line);
    if (std::fgets(line, sizeof line, file) == nullptr) {
        if (scramble.on && scramble.file == file) {
            end_decryption();
        }
        return 0;
    }
    std::size_t end = sizeof line - 1;
    while (line[end] != '\0') {
        --end;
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
    if (scramble.on && scramble.file == file) {
        for (std::int32_t i = 0; i < length_; ++i) {
            scramble.generator = scramble_next(scramble.generator);
            unsigned char c = static_cast<unsigned char>(buffer_[i]);
            buffer_[i] =
                static_cast<char>(static_cast<unsigned char>(c - scramble_key(scramble.generator)));
        }
    }
    return 1;
}

void end_decryption() {
    ScrambleState& state = scramble_state();
    state.on = false;
    state.file = nullptr;
}

}  // namespace talvo
