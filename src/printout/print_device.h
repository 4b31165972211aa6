// PrintDevice: the output device of a printout, measured in its own units (characters on
// the text file, pixels on the printer). Both devices wrap text with the same word-wrapping
// print, which asks the device how wide a text is and how many characters fit a width. A
// device with pages may stop mid-text when the page is full; the lines that did not fit
// stay pending until the caller has started a new page and calls flush_pending.
#pragma once

#include <cstdint>

#include "support/dsstring.h"
#include "support/ptr_list.h"

namespace talvo {

// What num_chars_that_fit gives: the count, and whether it had to cut inside a word.
struct FitResult {
    std::int32_t count = 0;
    bool cut_inside_word = false;
};

class PrintDevice {
  public:
    PrintDevice() = default;
    PrintDevice(const PrintDevice&) = delete;
    PrintDevice& operator=(const PrintDevice&) = delete;
    virtual ~PrintDevice() = default;

    // Puts the text at the cursor, without wrapping, and advances x by its width.
    virtual void print_text(const char* text) = 0;
    // Puts the text centred on the line without moving the cursor.
    virtual void print_centered(const char* text) = 0;
    // How many further lines fit below the cursor on the current page.
    virtual std::int32_t lines_left() = 0;
    // Ends the current line: x becomes left, on the next line.
    virtual void newline() = 0;
    // Width of the first n characters of text.
    virtual std::int32_t text_extent(const char* text, std::int32_t n) = 0;
    // How many leading characters of text fit in width.
    virtual std::int32_t chars_that_fit(const char* text, std::int32_t width) = 0;
    virtual std::int32_t line_width() { return right_ - left_; }

    // Word-wrapping print. An absent or empty text makes a newline. A line feed inside the
    // text ends an output line (one at the very end of the text gives nothing). The first
    // piece goes on in the room left on the current line, later ones on full lines; then
    // the lines are printed with flush_pending, so on a full page some may stay pending.
    void print_wrapped(const char* text);
    // Wraps one piece (no line feed) into pending lines without printing them: the first
    // line into room (0: a full line), every further line into line_width.
    void wrap_string(const char* piece, std::int32_t room);
    // How many leading characters of text fit in width, breaking before a blank; a text
    // with no break that fits is cut inside its first word (cut_inside_word set). A text
    // whose width equals width does not fit. Fails "Illegal linefeed" on a line feed.
    FitResult num_chars_that_fit(const char* text, std::int32_t width);
    // Prints pending lines while the page has room. Every printed line but the last is
    // ended with a newline; the cursor stays after the last one.
    void flush_pending();
    // Drops the pending lines unprinted (a printout abandoned by a failure).
    void drop_pending() { pending_.clear(); }

    std::int32_t pending_count() const { return pending_.count(); }
    bool at_line_start() const { return x_ == left_; }
    std::int32_t x() const { return x_; }
    std::int32_t left() const { return left_; }
    std::int32_t right() const { return right_; }

  protected:
    // After the margins changed: a cursor that was at the start of the line (old_left)
    // goes to the new left margin, one left of it moves to it, one at or beyond the right
    // margin ends the line.
    void follow_new_margins(std::int32_t old_left);

    std::int32_t x_ = 0;
    std::int32_t left_ = 0;
    std::int32_t right_ = 0;

  private:
    void add_pending(const char* text, std::int32_t n);

    PtrList<dsstring, ListOwnership::owning> pending_;
};

}  // namespace talvo
