// TextFileDevice: writes a printout as a plain text file, measured in characters (LF line
// ends). The V-buffer sets its margins per line kind and wraps text at column 80; it has
// no pages. The file is written under a temporary name beside its path and renamed into
// place by close_file, so no reader ever sees half a printout, and a printout that is
// abandoned leaves no file (and any earlier printout of that name untouched).
#pragma once

#include <cstdint>
#include <string>

#include "platform/atomic_file.h"
#include "printout/print_device.h"
#include "support/dsstring.h"

namespace talvo {

class TextFileDevice : public PrintDevice {
  public:
    static constexpr std::int32_t kDefaultRight = 80;
    static constexpr std::int32_t kLinesLeft = 60;
    static constexpr std::int32_t kMaxLeft = 120;

    // x 0, left 0, right 80, no indent, no file.
    TextFileDevice();

    // Starts the printout file at path (an existing file of that name is replaced when
    // close_file renames the new one into place; a symbolic link is written through, and a
    // file written over keeps its mode). Throws Anexception code 3 "PATH: Failure opening
    // text file for printing: REASON" when it cannot be created (a path too long for the
    // failure text is shown with "..." in its middle; no path at all leaves out "PATH: ").
    void open_file(const char* path);
    // Finishes the file and renames it into place. Fails "Print file not open" without an
    // open file; throws Anexception code 0 "Failure writing text file for printing: PATH:
    // REASON" when the text could not be written or renamed (the unfinished file is then
    // removed; a long path is shortened as for the open failure).
    void close_file();
    // Drops the unfinished file, if any, leaving nothing on disk.
    void discard_file();
    bool is_open() const { return open_; }

    // Margins in characters. Fails "Invalid margins" unless right > left, "invalid
    // margins" unless 0 <= left <= 120. The indent becomes left blanks; a cursor at the
    // start of the line moves to the new left, one left of it moves to it, and one at or
    // beyond right ends the line. Writes nothing itself.
    void set_margins(std::int32_t left, std::int32_t right);

    // At the start of a line (x == left) the indent is written before the text, so an
    // empty text there writes the indent alone and leaves x at left.
    void print_text(const char* text) override;
    // Writes (right - length) / 2 blanks, none when negative or above 40, then the text;
    // x does not change.
    void print_centered(const char* text) override;
    std::int32_t lines_left() override { return kLinesLeft; }
    void newline() override;
    std::int32_t text_extent(const char* text, std::int32_t n) override;
    std::int32_t chars_that_fit(const char* text, std::int32_t width) override;

  private:
    void write(const char* text, std::int32_t n);

    AtomicFile file_;
    std::string path_;  // the printout being written, for a failure's message
    bool open_ = false;
    dsstring indent_;
};

}  // namespace talvo
