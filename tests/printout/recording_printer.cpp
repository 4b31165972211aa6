/*
 * Lays text out on a page in memory by moving a cursor, and keeps both the calls and the placed
 * texts. open_printer sets the first page, font and margins; print_text then moves the cursor
 * right, newline moves it down and new_page takes it back to the top. Pages are not broken here:
 * the caller has to ask lines_left and call new_page in time, or print_text fails. The horizontal
 * cursor and margins are inherited, while the vertical ones belong to this class.
 */
#include "recording_printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/failure.h"

namespace talvo::testing_support {

RecordingPrinter::RecordingPrinter(std::int32_t page_width, std::int32_t page_height)
    : page_width_(page_width), page_height_(page_height) {}

std::vector<RecordingPrinter::Drawn> RecordingPrinter::texts_on_page(std::int32_t p) const {
    std::vector<Drawn> result;
    for (const Drawn& d : drawn) {
        if (d.page == p && !d.centered) {
            result.push_back(d);
        }
    }
    return result;
}

void RecordingPrinter::open_printer(const char* job) {
    // Both checks come before the first event, so a refused opening leaves neither an event nor an
    // open printer.
    check_assertion(!open_, "Printer already open");
    check_exception(!fail_on_open, EXC_page_setup, "No printer");
    events.push_back(std::string("open_printer ") + job);
    open_ = true;
    page_ = 1;
    // Size and weight start afresh, but the proportional setting carries over from the job before.
    font_ = FontSettings{12, 0, font_.proportional};
    left_ = right_ = x_ = 0;
    top_ = bottom_ = y_ = 0;
    // The default margins, set quietly as the device does on opening.
    left_ = static_cast<std::int32_t>(0.75 * kUnitsPerInch);
    // On the default 612 by 792 page the margins come to left 54, right 612 - 36 = 576, top 18 and
    // bottom 792 - 36 = 756.
    right_ = page_width_ - static_cast<std::int32_t>(0.5 * kUnitsPerInch);
    top_ = static_cast<std::int32_t>(0.25 * kUnitsPerInch);
    bottom_ = page_height_ - static_cast<std::int32_t>(0.5 * kUnitsPerInch);
    x_ = left_;
    y_ = top_;
}

void RecordingPrinter::close_printer() {
    check_assertion(open_, "Printer not set up");
    events.push_back("close_printer");
    open_ = false;
}

// Unlike close_printer, this does not require an open job.
void RecordingPrinter::abort_printer() {
    events.push_back("abort_printer");
    open_ = false;
    drop_pending();
}

void RecordingPrinter::new_page() {
    check_assertion(open_, "Printer not set up");
    events.push_back("new_page");
    ++page_;
    // Only the height is reset; x_ keeps its value.
    y_ = top_;
}

void RecordingPrinter::set_font(std::int32_t points, std::int32_t bold, std::int32_t proportional) {
    events.push_back("set_font " + std::to_string(points) + " " + std::to_string(bold) + " " +
                     std::to_string(proportional));
    font_ = FontSettings{points, bold, proportional};
}

void RecordingPrinter::set_margins_inches(double left, double right, double top, double bottom) {
    char text[128];
    std::snprintf(text, sizeof text, "margins %g %g %g %g", left, right, top, bottom);
    events.push_back(text);
    // The old margins are kept because a cursor standing on one follows it: going from 0.75 to 1
    // inch moves x from 54 to 72, while a mid-line x of 100 stays.
    std::int32_t old_left = left_;
    std::int32_t old_top = top_;
    left_ = static_cast<std::int32_t>(left * kUnitsPerInch);
    right_ = page_width_ - static_cast<std::int32_t>(right * kUnitsPerInch);
    top_ = static_cast<std::int32_t>(top * kUnitsPerInch);
    bottom_ = page_height_ - static_cast<std::int32_t>(bottom * kUnitsPerInch);
    if (x_ == old_left || x_ < left_) {
        x_ = left_;
    }
    // Runs after left_ is replaced, so the new line starts at the new margin, and before the
    // vertical checks, which then see the lowered y_.
    if (x_ >= right_) {
        newline();
    }
    if (y_ == old_top || y_ < top_) {
        y_ = top_;
    }
    if (y_ > bottom_) {
        y_ = bottom_;
    }
}

void RecordingPrinter::print_text(const char* text) {
    check_assertion(y_ < bottom_, "Page overflow");
    // Thrown before anything is recorded, so the failing text appears in neither events nor drawn.
    check_exception(fail_on_text.empty() || fail_on_text != text, EXC_printer_init,
                    "Printer failure");
    events.push_back(std::string("text ") + text);
    // An empty text counts as a call but draws nothing.
    if (*text != '\0') {
        drawn.push_back({page_, x_, y_, text, font_.points, font_.bold, false});
    }
    x_ += text_extent(text, static_cast<std::int32_t>(std::strlen(text)));
}

void RecordingPrinter::print_centered(const char* text) {
    events.push_back(std::string("centered ") + text);
    // x is the middle of the page, not the text's left edge, and the cursor does not move.
    drawn.push_back({page_, page_width_ / 2, y_, text, font_.points, font_.bold, true});
}

std::int32_t RecordingPrinter::lines_left() {
    check_assertion(y_ <= bottom_, "print off bottom of page");
    // Whole lines only: 12 points under the default margins give (756 - 18) / 14 = 52.
    return (bottom_ - y_) / line_height();
}

void RecordingPrinter::newline() {
    y_ += line_height();
    x_ = left_;
}

std::int32_t RecordingPrinter::text_extent(const char* text, std::int32_t n) {
    return std::min(n, static_cast<std::int32_t>(std::strlen(text))) * char_width();
}

std::int32_t RecordingPrinter::chars_that_fit(const char* text, std::int32_t width) {
    std::int32_t fit = width / char_width();
    return std::clamp(fit, 0, static_cast<std::int32_t>(std::strlen(text)));
}

}  // namespace talvo::testing_support
