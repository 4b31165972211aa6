#include "support/scramble.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/unique_file.h"
#include "support/dsstring.h"
#include "support/failure.h"

namespace talvo {

ScrambleState& scramble_state() {
    static ScrambleState state;
    return state;
}

void reset_scramble_state() {
    scramble_state() = ScrambleState{};
}

namespace {

// Appends the scrambled form of line to out, advancing generator. False when a byte would
// become NUL, CR or LF, which the reader could not give back.
bool scramble_line(const dsstring& line, std::uint32_t& generator, std::string& out) {
    for (std::int32_t i = 0; i < line.length(); ++i) {
        generator = scramble_next(generator);
        unsigned char plain = static_cast<unsigned char>(line.c_str()[i]);
        unsigned char stored = static_cast<unsigned char>(plain + scramble_key(generator));
        if (stored == '\0' || stored == '\n' || stored == '\r') {
            return false;
        }
        out.push_back(static_cast<char>(stored));
    }
    return true;
}

}  // namespace

bool convert_template_file(const char* in_path, const char* out_path, bool scramble,
                           std::string& error) {
    UniqueFile in;
    if (Status opened = open_file(in_path, "rb", in); !opened) {
        error = std::string("cannot open ") + in_path + ": " + opened.reason();
        return false;
    }
    skip_byte_order_mark(in.get());
    std::string text;
    if (scramble) {
        text.append(kScrambleMarker).push_back('\n');
    }
    std::uint32_t generator = kScrambleSeed;
    dsstring line;
    int line_number = 0;
    try {
        ScrambleState& state = scramble_state();
        bool was_on = state.on;
        while (line.read_line(in.get()) == 1) {
            ++line_number;
            // The marker line of a scrambled input reads as an empty line: leave it out.
            bool marker_line = !was_on && state.on;
            was_on = state.on;
            if (marker_line) {
                continue;
            }
            if (!scramble) {
                text.append(line.c_str()).push_back('\n');
                continue;
            }
            if (!scramble_line(line, generator, text)) {
                error = std::string(in_path) + ":" + std::to_string(line_number) +
                        ": this line cannot be stored scrambled (replace its tabs and "
                        "control characters)";
                end_decryption();
                return false;
            }
            text.push_back('\n');
        }
        // A directory opens but gives no line: tell its read error from an empty file.
        if (std::ferror(in.get()) != 0) {
            error = std::string("cannot read ") + in_path + ": " + std::strerror(errno);
            end_decryption();
            return false;
        }
    } catch (const Anassertion_failure& failure) {
        end_decryption();
        error =
            std::string(in_path) + ":" + std::to_string(line_number + 1) + ": " + failure.message;
        return false;
    }
    end_decryption();
    if (Status written =
            write_whole_file(out_path, text.data(), text.size(), FileAccess::usual, false);
        !written) {
        error = std::string("cannot write ") + out_path + ": " + written.reason();
        return false;
    }
    return true;
}

}  // namespace talvo
