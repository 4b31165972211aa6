/*
 * Wraps text in two stages, shared by the devices. print_wrapped splits the text at line feeds and
 * wrap_string cuts each piece into pending lines, using num_chars_that_fit to find the breaks;
 * flush_pending then prints them while the page has room. Only the first piece depends on the
 * cursor, because the lines after it start at the left margin. When a page fills up, the caller
 * starts a new one and calls flush_pending again.
 */
#include "printout/print_device.h"

#include <cstring>
#include <memory>

#include "support/failure.h"

namespace talvo {
namespace {

// With less room than this, a word too long for the room starts a new line whole instead
// of being cut where the room ends.
constexpr std::int32_t kMinRoomToCutWord = 32;

std::int32_t text_length(const char* text) {
    return static_cast<std::int32_t>(std::strlen(text));
}

bool blanks_only(const char* text) {
    while (is_blank(static_cast<unsigned char>(*text))) {
        ++text;
    }
    return *text == '\0';
}

}  // namespace

void PrintDevice::add_pending(const char* text, std::int32_t n) {
    auto line = std::make_unique<dsstring>();
    line->assign_prefix(text, n);
    pending_.append(std::move(line));
}

void PrintDevice::print_wrapped(const char* text) {
    if (text == nullptr || *text == '\0') {
        newline();
        return;
    }
    dsstring piece;
    const char* start = text;
    bool first = true;
    for (;;) {
        const char* feed = std::strchr(start, '\n');
        if (feed == nullptr) {
            // Text after the last line feed is wrapped only if there is some: "a\n" gives one
            // line, while "a\n\nb" gives "a", an empty line and "b".
            if (*start != '\0') {
                piece.assign(start);
                wrap_string(piece.c_str(), first ? right_ - x_ : 0);
            }
            break;
        }
        piece.assign_prefix(start, static_cast<std::int32_t>(feed - start));
        wrap_string(piece.c_str(), first ? right_ - x_ : 0);
        first = false;
        start = feed + 1;
    }
    flush_pending();
}

void PrintDevice::wrap_string(const char* piece, std::int32_t room) {
    // An empty piece must still queue a line, or blank lines in the text would vanish.
    if (*piece == '\0') {
        add_pending("", 0);
        return;
    }
    if (room == 0) {
        room = line_width();
    }
    FitResult fit = num_chars_that_fit(piece, room);
    std::int32_t n = fit.count;
    // With room for 20 characters, a first word of 50 gives a count of at most 20, below 32, so
    // the word moves to a new line. With room for 40 it is cut where the room ends.
    if (n == 0 || (fit.cut_inside_word && n < kMinRoomToCutWord)) {
        // End the current output line and start the piece on a full one.
        add_pending("", 0);
        n = num_chars_that_fit(piece, line_width()).count;
    }
    const char* rest = piece;
    std::int32_t rest_length = text_length(rest);
    while (n > 0) {
        check_assertion(rest_length >= n, "num-chars-that-fit failed");
        check_assertion(rest_length > 0, "zero strlen in wrap-string");
        const char* end = rest + n;
        const char* start = rest;
        // A rest of nothing but blanks keeps them; otherwise n could drop to 0 and the blanks
        // would be lost.
        if (!blanks_only(rest)) {
            // Blanks at the start of a wrapped line are dropped; never past the line's end.
            while (n > 0 && is_blank(static_cast<unsigned char>(*start))) {
                ++start;
                --n;
            }
        }
        add_pending(start, n);
        // One blank at the break is dropped.
        rest = (*end != '\0' && is_blank(static_cast<unsigned char>(*end))) ? end + 1 : end;
        rest_length = text_length(rest);
        n = num_chars_that_fit(rest, line_width()).count;
        check_assertion(rest_length >= n, "num-chars-that-fit failed");
    }
}

// Tries ever longer prefixes, each ending at a blank or at the text's end, and keeps the last one
// narrower than width. At one unit per character, "one two" in width 5 tries 3, which fits, then
// 7, which does not, and gives 3. The blank at the break is not counted; wrap_string drops it.
FitResult PrintDevice::num_chars_that_fit(const char* text, std::int32_t width) {
    FitResult fit;
    if (text == nullptr || *text == '\0') {
        return fit;
    }
    check_assertion(std::strchr(text, '\n') == nullptr, "Illegal linefeed");
    std::int32_t length = text_length(text);
    bool break_found = false;
    std::int32_t last_fitting = 0;
    std::int32_t end = 0;
    for (;;) {
        // Each candidate ends before the next blank, one character on at least.
        ++end;
        while (end < length && !is_blank(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        if (text_extent(text, end) >= width) {
            if (!break_found) {
                fit.cut_inside_word = true;
                fit.count = chars_that_fit(text, width);
            } else {
                fit.count = last_fitting;
            }
            return fit;
        }
        if (end >= length) {
            fit.count = length;
            return fit;
        }
        break_found = true;
        last_fitting = end;
    }
}

void PrintDevice::follow_new_margins(std::int32_t old_left) {
    // Compared with the old margin first, so that a cursor at the line start also follows a margin
    // that moves left: with the margin going from 10 to 5, x goes from 10 to 5. The later tests
    // alone would leave it at 10.
    if (x_ == old_left) {
        x_ = left_;
    }
    if (x_ < left_) {
        x_ = left_;
    }
    if (x_ >= right_) {
        newline();
    }
}

void PrintDevice::flush_pending() {
    while (pending_.count() > 0 && lines_left() != 0) {
        std::unique_ptr<dsstring> line = pending_.pop_front();
        check_assertion(line != nullptr, "Bad wrapped line count");
        print_text(line->c_str());
        // The newline comes only when another line waits, so text printed next can go on after the
        // last one. If the page is full after this newline, the loop stops with the cursor already
        // at a line start.
        if (pending_.count() > 0) {
            newline();
        }
    }
}

}  // namespace talvo
