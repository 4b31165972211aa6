// The small text pieces from which field sentences are built: joining words, upper-casing
// the first letter, and the phrase that names the sides (right, left) of a finding.
#pragma once

#include <initializer_list>

#include "support/dsstring.h"

namespace talvo {

// An empty (or null) word adds nothing; otherwise a blank goes first when text is not empty,
// then the word.
void append_word(dsstring& text, const char* word);
// append_word of each word in turn.
void append_words(dsstring& text, std::initializer_list<const char*> words);

// Makes the first character upper case when it is a lower-case letter a to z; any other
// character (a digit, a blank, a byte above 126) is left as it is, whatever the locale.
void upper_first(dsstring& text);

enum class SidesStyle {
    plain,      // "Right only"
    bracketed,  // " (Right only)"
};

// "Both right and left", "Right only", "Left only", or "" when neither side is set; in the
// bracketed style within parentheses after a blank.
const char* sides_phrase(bool right, bool left, SidesStyle style);

}  // namespace talvo
