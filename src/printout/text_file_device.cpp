/*
 * Writes a printout to a text file, measuring in characters: one byte counts as one column.
 * open_file starts the file, the print methods append to it, and close_file commits it or
 * discard_file drops it. open_ guards the calls that write, while margins may be set with no file
 * open. Comparing x_ with left_ tells whether a line still needs its indent.
 */
#include "printout/text_file_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bounded_format.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

constexpr std::int32_t kMaxCenteringBlanks = 40;
constexpr const char* kFileNotOpen = "Print file not open";
constexpr const char* kOpenFailure = "Failure opening text file for printing";
constexpr const char* kWriteFailure = "Failure writing text file for printing";

// The path as a failure shows it beside its fixed message and the reason: a path too long for
// the failure text keeps its start and its end (the file name) around "...", so that the
// message and the reason are never cut off.
std::string path_for_message(const char* path, const char* message, const char* reason) {
    constexpr std::size_t kSeparators = 4;  // two ": "
    constexpr std::string_view kEllipsis = "...";
    std::size_t fixed = std::strlen(message) + std::strlen(reason) + kSeparators;
    // Compared before subtracting, because an unsigned difference below zero would wrap to a huge
    // room.
    std::size_t room = kTextBufferSize - 1 > fixed ? kTextBufferSize - 1 - fixed : 0;
    std::string_view whole = path;
    if (whole.size() <= room) {
        return std::string(whole);
    }
    if (room <= kEllipsis.size()) {
        return std::string(kEllipsis.substr(0, room));
    }
    std::size_t keep = room - kEllipsis.size();
    // The end gets about two thirds, since it holds the file name: a room of 103 keeps 100
    // characters, 33 from the start and 67 from the end.
    std::size_t head = keep / 3;
    std::size_t tail = keep - head;
    return std::string(whole.substr(0, head)) + std::string(kEllipsis) +
           std::string(whole.substr(whole.size() - tail));
}

std::int32_t text_length(const char* text) {
    return static_cast<std::int32_t>(std::strlen(text));
}

}  // namespace

TextFileDevice::TextFileDevice() {
    right_ = kDefaultRight;
}

void TextFileDevice::open_file(const char* path) {
    open_ = false;
    bool named = path != nullptr && *path != '\0';
    // A null or empty path is reported as a missing file without trying to open anything; its
    // message below leaves the path out.
    Status opened = named ? file_.open(path) : Status::from_errno("open", "", ENOENT);
    if (opened) {
        open_ = true;
        path_ = path;
        return;
    }
    const std::string reason_text = opened.reason();
    const char* reason = reason_text.c_str();
    if (!named) {
        check_exception_format(false, EXC_text_file_open, "%s: %s", kOpenFailure, reason);
    }
    std::string shown = path_for_message(path, kOpenFailure, reason);
    check_exception_format(false, EXC_text_file_open, "%s: %s: %s", shown.c_str(), kOpenFailure,
                           reason);
}

void TextFileDevice::close_file() {
    check_assertion(open_, kFileNotOpen);
    // Cleared before the commit, so that the device counts as closed even when the commit fails.
    open_ = false;
    Status committed = file_.commit(false);
    if (committed) {
        return;
    }
    const std::string reason = committed.reason();
    const std::string shown = path_for_message(path_.c_str(), kWriteFailure, reason.c_str());
    check_exception_format(false, EXC_general, "%s: %s: %s", kWriteFailure, shown.c_str(),
                           reason.c_str());
}

void TextFileDevice::discard_file() {
    // There is no check that a file is open, so cleanup after a failure can call this in either
    // state.
    open_ = false;
    file_.discard();
}

void TextFileDevice::set_margins(std::int32_t left, std::int32_t right) {
    check_assertion(right > left, "Invalid margins");
    check_assertion(left >= 0 && left <= kMaxLeft, "invalid margins");
    trace_printf("Setting textfile margins (characters) to %d, %d\n", static_cast<int>(left),
                 static_cast<int>(right));
    static const std::string blanks(static_cast<std::size_t>(kMaxLeft), ' ');
    // The indent is cut from a string of kMaxLeft blanks, which is why left may not exceed that
    // limit.
    indent_.assign_prefix(blanks.c_str(), left);
    std::int32_t old_left = left_;
    left_ = left;
    right_ = right;
    follow_new_margins(old_left);
}

void TextFileDevice::write(const char* text, std::int32_t n) {
    check_assertion(open_, kFileNotOpen);
    file_.write(text, static_cast<std::size_t>(n));
}

void TextFileDevice::print_text(const char* text) {
    check_assertion(open_, kFileNotOpen);
    std::int32_t length = text_length(text);
    // At the left margin the line is still empty, so the indent goes out first. With a left margin
    // of 4, "Pulse" moves x_ to 4 + 5 = 9, and the next text follows without an indent.
    if (x_ == left_) {
        write(indent_.c_str(), indent_.length());
        write(text, length);
        x_ = indent_.length() + length;
    } else {
        write(text, length);
        x_ += length;
    }
}

void TextFileDevice::print_centered(const char* text) {
    check_assertion(open_, kFileNotOpen);
    // Centers between column 0 and right_, whatever the left margin: with right_ 80, a text of 20
    // gets 30 blanks. A text too wide for the line, or one needing more than 40 blanks, starts at
    // column 0. x_ is not moved.
    std::int32_t blanks = (right_ - text_length(text)) / 2;
    if (blanks < 0 || blanks > kMaxCenteringBlanks) {
        blanks = 0;
    }
    for (std::int32_t i = 0; i < blanks; ++i) {
        write(" ", 1);
    }
    write(text, text_length(text));
}

void TextFileDevice::newline() {
    check_assertion(open_, kFileNotOpen);
    write("\n", 1);
    // Back at the left margin, the next print_text writes the indent again.
    x_ = left_;
}

std::int32_t TextFileDevice::text_extent(const char* text, std::int32_t n) {
    return std::min(n, text_length(text));
}

std::int32_t TextFileDevice::chars_that_fit(const char* text, std::int32_t width) {
    // Each character is one column wide, so the width is itself the count, limited by the text's
    // length.
    return std::min(width, text_length(text));
}

}  // namespace talvo
