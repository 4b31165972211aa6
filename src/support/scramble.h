// The scrambled template form. A scrambled template starts with the marker line; every
// character of each later line is stored as its plain byte plus a key, modulo 256. The
// keys come from one linear congruential generator started afresh at the marker line and
// advanced once per character, line ends not counted; the key is the new state modulo 64.
// These constants are part of the file format: reader and writer both use them from here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace talvo {

inline constexpr const char* kScrambleMarker = "#~VSK-SCRAMBLED-TEMPLATE~#";
inline constexpr std::uint32_t kScrambleSeed = 0x5EED1999u;
inline constexpr std::uint32_t kScrambleMultiplier = 214013u;
inline constexpr std::uint32_t kScrambleIncrement = 2531011u;
inline constexpr std::uint32_t kScrambleModulus = 2147483647u;

// Advances the generator one step and returns the new state.
inline std::uint32_t scramble_next(std::uint32_t state) {
    return (state * kScrambleMultiplier + kScrambleIncrement) % kScrambleModulus;
}
inline unsigned char scramble_key(std::uint32_t state) {
    return state % 64u;
}

// Process-wide state of scrambled reading: the file being unscrambled and the generator.
struct ScrambleState {
    const std::FILE* file = nullptr;
    bool on = false;
    std::uint32_t generator = 0;
};
ScrambleState& scramble_state();
void reset_scramble_state();

// Writes the template in_path (plain or scrambled) to out_path in the scrambled form, or in
// plain text when scramble is false. The output appears whole or not at all. On failure
// returns false with a message in error (the input line named where one is at fault);
// a line whose scrambled form would hold a NUL, CR or LF byte cannot be stored.
bool convert_template_file(const char* in_path, const char* out_path, bool scramble,
                           std::string& error);

}  // namespace talvo
