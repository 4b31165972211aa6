/*
 * Joins words into sentences without doubled or leading blanks, so that callers can pass labels
 * that may be empty.
 */
#include "printout/narration_words.h"

namespace talvo {

void append_word(dsstring& text, const char* word) {
    if (word == nullptr || word[0] == '\0') {
        return;
    }
    if (text.length() > 0) {
        text.append(" ");
    }
    text.append(word);
}

// On an empty text, the words "Pain", "", "severe" give "Pain severe".
void append_words(dsstring& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        append_word(text, word);
    }
}

void upper_first(dsstring& text) {
    char first = text.c_str()[0];
    // An empty text returns here too, since its first character is '\0'; below, c_str() + 1 is
    // therefore valid.
    if (first < 'a' || first > 'z') {
        return;
    }
    // Rebuilt rather than toupper'd: a locale must not change which letters are raised.
    const char head[2] = {static_cast<char>(first - 'a' + 'A'), '\0'};
    // The tail is taken out before assign replaces the text it points into.
    dsstring rest(text.c_str() + 1);
    text.assign(head);
    text.append(rest);
}

const char* sides_phrase(bool right, bool left, SidesStyle style) {
    bool bracketed = style == SidesStyle::bracketed;
    // Both sides must be tested first, or a two-sided finding would read "Right only".
    if (right && left) {
        return bracketed ? " (Both right and left)" : "Both right and left";
    }
    if (right) {
        return bracketed ? " (Right only)" : "Right only";
    }
    if (left) {
        return bracketed ? " (Left only)" : "Left only";
    }
    return "";
}

}  // namespace talvo
