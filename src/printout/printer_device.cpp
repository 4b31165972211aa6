/*
 * Runs one print job at a time on a device context and keeps the position, margins and font
 * metrics that the layout is worked out from. open_printer gets the context first, then the page
 * geometry, which both the margins and the font metrics need. Text and newlines then move x_ and
 * y_ until close_printer hands the job over or abort_printer drops it. A null dc_ marks the device
 * as closed, and release brings it back to that state on both ways out. No page is started by
 * running out of room: new_page has to be called.
 */
#include "printout/printer_device.h"

#include <cstring>
#include <string>

#include "platform/print_system.h"
#include "printout/print_settings.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

constexpr const char* kNotSetUp = "Printer not set up";
constexpr const char* kNotInitialized = "Printer not initialized in get_print_metrics";
constexpr double kPointsPerInch = 72.0;
constexpr std::int32_t kWeightBold = 700;
constexpr std::int32_t kWeightRegular = 400;

std::int32_t text_length(const char* text) {
    return static_cast<std::int32_t>(std::strlen(text));
}

}  // namespace

PrinterDevice::PrinterDevice(std::unique_ptr<PrintSystem> system, SettingsSource settings)
    : system_(std::move(system)), settings_source_(std::move(settings)) {}

// A job still open when the device is destroyed is abandoned, not handed over.
PrinterDevice::~PrinterDevice() {
    abort_printer();
}

void PrinterDevice::open_printer(const char* /*job*/) {
    check_assertion(dc_ == nullptr, "Printer already open");
    check_assertion(font_ == nullptr, "Font already initialized");

    // release leaves some fields, such as top_ and y_, as the last job had them, so they are reset
    // here. With y_ and top_ both 0, set_margins_inches below carries y_ along to the new top.
    metrics_ = TextMetrics{};
    page_width_ = page_height_ = line_height_ = 0;
    top_ = bottom_ = offset_x_ = offset_y_ = 0;
    dpi_x_ = dpi_y_ = 0.0;
    x_ = left_ = right_ = y_ = 0;
    settings_.points = 12;
    settings_.bold = 0;
    device_name_.assign("");

    get_printer_dc();
    get_print_metrics();
    set_margins_inches(0.75, 0.5, 0.25, 0.5);
    get_font_metrics();

    // The output name is not reset with the fields above: it holds for later jobs too, until
    // set_output_name replaces it.
    dc_->start_doc(kDocumentName, output_name_.c_str());
    dc_->start_page();
}

void PrinterDevice::get_printer_dc() {
    const PrintSettings settings = settings_source_ ? settings_source_() : PrintSettings{};
    PrinterNames names;
    Status setup = system_->default_printer(settings, names);
    if (!setup) {
        trace_printf("Default printer: %s\n", setup.message().c_str());
    }
    check_exception_format(setup.is_ok(), EXC_page_setup, "PageSetupDlg failed, error code: %d",
                           static_cast<int>(kNoDefaultPrinterError));
    trace_line("PageSetupDlg function worked");
    // Returning here leaves dc_ null, so get_print_metrics, the next step of open_printer, fails
    // with "Printer not initialized in get_print_metrics".
    if (names.empty()) {
        trace_line("Creating pn failed - exiting get_printer_dc...");
        return;
    }
    trace_printf("hDevNames (Driver) : %s\n", names.driver.c_str());
    trace_printf("hDevNames (Device) : %s\n", names.device.c_str());
    trace_printf("hDevNames (Output) : %s\n", names.output.c_str());
    trace_printf("hDevNames (Default) : %d\n", names.is_default ? 1 : 0);

    if (Status made = system_->create_context(names, settings.paper, dc_); !made) {
        // dc_ must be null before the throw below, or the next open_printer would fail with
        // "Printer already open".
        dc_.reset();
        const std::string reason = made.message();
        trace_printf("Printer %s: %s\n", names.device.c_str(), reason.c_str());
        check_exception_format(false, EXC_printer_init, "Couldn't initialize printer %s: %s",
                               names.device.c_str(), reason.c_str());
    }
    device_name_.assign(names.device.c_str());
    trace_printf("Created printer dc for printer: %s\n", names.device.c_str());
}

void PrinterDevice::get_print_metrics() {
    check_assertion(dc_ != nullptr, kNotInitialized);
    trace_line("Getting printer metrics...");
    PageGeometry geometry = dc_->geometry();
    page_width_ = geometry.page_width;
    page_height_ = geometry.page_height;
    trace_label_int("printer_pagewd: ", page_width_);
    trace_label_int("printer_pageht: ", page_height_);
    offset_x_ = geometry.offset_x;
    offset_y_ = geometry.offset_y;
    trace_label_int("PHYSICALWIDTH: ", geometry.physical_width);
    trace_label_int("PHYSICALHEIGHT: ", geometry.physical_height);
    trace_label_int("PHYSICALOFFSETX: ", offset_x_);
    trace_label_int("PHYSICALOFFSETY: ", offset_y_);
    dpi_x_ = geometry.dpi_x;
    dpi_y_ = geometry.dpi_y;
    trace_printf("Printer dots_per_inch_x: %g\n", dpi_x_);
    trace_printf("Printer dots_per_inch_y: %g\n", dpi_y_);
}

void PrinterDevice::get_font_metrics() {
    check_assertion(dc_ != nullptr, kNotInitialized);
    // A page width of 0 stands for metrics not yet read; release sets it back to 0.
    check_assertion(page_width_ != 0, "No printer metrics");
    trace_line("Getting font metrics...");
    metrics_ = dc_->text_metrics();
    line_height_ = metrics_.height + metrics_.external_leading;
    trace_label_int("printer_lineht: ", line_height_);
}

void PrinterDevice::set_font(std::int32_t points, std::int32_t bold, std::int32_t proportional) {
    trace_printf("Setting font, points: %d, bold: %d, proportional: %d\n", static_cast<int>(points),
                 static_cast<int>(bold), static_cast<int>(proportional));
    settings_ = FontSettings{points, bold, proportional};
    check_assertion(dc_ != nullptr, "Printer not set up in set_font");

    FontRequest request;
    // Points become pixels, rounded to the nearest by the 0.5 before the cast: at 300 dots per
    // inch, 10 points give 41.67, then 42.17, so the height is -42.
    request.height = -static_cast<std::int32_t>(points * dpi_x_ / kPointsPerInch + 0.5);
    request.weight = bold ? kWeightBold : kWeightRegular;
    request.face = proportional ? "Times New Roman" : "Courier New";
    std::unique_ptr<PrintFont> font = dc_->create_font(request);
    dc_->select_font(font.get());
    font_ = std::move(font);  // the previous font is deleted once the new one is selected
    // The line height belongs to the font, so it is measured again; lines_left and newline would
    // otherwise go on counting in the old font's lines.
    get_font_metrics();
}

void PrinterDevice::set_margins_inches(double left, double right, double top, double bottom) {
    trace_line("Setting margins (inches)...");
    trace_printf("    margin_inches_xlft %g\n", left);
    trace_printf("    margin_inches_xrgt %g\n", right);
    trace_printf("    margin_inches_ytop %g\n", top);
    trace_printf("    margin_inches_ybot %g\n", bottom);
    // A closed device has no resolution to convert inches with, so the values are traced and the
    // current margins stay as they are.
    if (dc_ == nullptr) {
        return;
    }
    std::int32_t old_left = left_;
    std::int32_t old_top = top_;

    // For example, at 300 dots per inch with a printable width of 2400 and an offset of 75, a left
    // margin of 0.75 gives 225 - 75 = 150, and a right margin of 0.5 gives 2400 - 150 + 75 = 2325.
    std::int32_t new_left = static_cast<std::int32_t>(left * dpi_x_);
    std::int32_t new_right = page_width_ - static_cast<std::int32_t>(right * dpi_x_);
    std::int32_t new_top = static_cast<std::int32_t>(top * dpi_y_);
    std::int32_t new_bottom = page_height_ - static_cast<std::int32_t>(bottom * dpi_y_);
    // From the paper's edges to the printable area; the unprintable offsets are taken as
    // equal on both sides of the paper.
    new_left -= offset_x_;
    // A margin narrower than the unprintable strip falls outside the printable area: 0.1 inch is
    // 30 pixels, and 30 - 75 = -45 becomes 0. The other three sides are limited in the same way.
    if (new_left < 0) {
        new_left = 0;
    }
    new_right += offset_x_;
    if (new_right > page_width_) {
        new_right = page_width_;
    }
    new_top -= offset_y_;
    if (new_top < 0) {
        new_top = 0;
    }
    new_bottom += offset_y_;
    if (new_bottom > page_height_) {
        new_bottom = page_height_;
    }
    left_ = new_left;
    right_ = new_right;
    top_ = new_top;
    bottom_ = new_bottom;
    trace_line("margins (printer units)...");
    trace_label_int("    printer_margin_xlft ", left_);
    trace_label_int("    printer_margin_xrgt ", right_);
    trace_label_int("    printer_margin_ytop ", top_);
    trace_label_int("    printer_margin_ybot ", bottom_);

    follow_new_margins(old_left);
    // A y_ resting on the old top moves with it, up as well as down; this is why old_top is saved
    // before top_ changes. Any other y_ is only brought back between the new limits.
    if (y_ == old_top) {
        y_ = top_;
    }
    if (y_ < top_) {
        y_ = top_;
    }
    if (y_ > bottom_) {
        y_ = bottom_;
    }
}

void PrinterDevice::new_page() {
    check_assertion(dc_ != nullptr, kNotSetUp);
    dc_->end_page();
    dc_->start_page();
    // The chosen font is selected again for the new page. Before the first set_font there is none,
    // and the context keeps its own. Only y_ is set back below; x_ stays where it was.
    if (font_ != nullptr) {
        dc_->select_font(font_.get());
    }
    y_ = top_;
}

void PrinterDevice::close_printer() {
    check_assertion(dc_ != nullptr, kNotSetUp);
    dc_->end_page();
    // The outcome is kept until after release, so that the device is closed and can be opened
    // again even when the failure below is thrown.
    Status handed_over = dc_->end_doc();
    dsstring destination(device_name_);
    release();
    const std::string reason = handed_over.message();
    if (!handed_over) {
        trace_printf("Print job not handed over to %s: %s\n", destination.c_str(), reason.c_str());
    }
    // A job that never reached the printer must not pass for a printed chart.
    check_exception_format(handed_over.is_ok(), EXC_printer_init, "Couldn't print on %s: %s",
                           destination.c_str(), reason.c_str());
    trace_printf("Print job handed over to %s\n", destination.c_str());
}

void PrinterDevice::abort_printer() {
    // With no job open, as after close_printer, only drop_pending runs, so cleanup code may call
    // this at any time.
    if (dc_ != nullptr) {
        trace_line("Abandoning print job");
        dc_->abort_doc();
        release();
    }
    drop_pending();
}

void PrinterDevice::release() {
    // The context was given a plain pointer to the font, so the font is deselected first and
    // deleted only after the context is gone.
    if (font_ != nullptr) {
        dc_->select_font(nullptr);
    }
    trace_line("deleting printer context");
    dc_.reset();
    font_.reset();
    // These zeros make later calls fail instead of working with stale sizes: newline and
    // lines_left need a line height, and print_text needs y_ above bottom_.
    page_width_ = 0;
    line_height_ = 0;
    bottom_ = 0;
}

void PrinterDevice::print_text(const char* text) {
    // Only the upper edge of the line is tested: a line that starts just above bottom_ passes even
    // if it reaches below it. lines_left tells whether a whole line still fits.
    check_assertion(y_ < bottom_, "Page overflow");
    if (dc_ != nullptr) {
        dc_->text_out(x_, y_, text);
        x_ += dc_->text_extent(text, text_length(text));
    }
}

void PrinterDevice::print_centered(const char* text) {
    // Centers on the printable width, not between the margins, and leaves x_ alone. The left
    // alignment must be restored, because print_text draws from x_ rightwards.
    if (dc_ != nullptr) {
        dc_->set_text_align(TextAlign::center_top);
        dc_->text_out(page_width_ / 2, y_, text);
        dc_->set_text_align(TextAlign::left_top);
    }
}

std::int32_t PrinterDevice::lines_left() {
    check_assertion(line_height_ != 0, "line ht not set");
    check_assertion(y_ <= bottom_, "print off bottom of page");
    // The division drops a partial line: with bottom_ 3075, y_ 2950 and a line height of 50, 125 /
    // 50 gives 2. At y_ == bottom_ the result is 0.
    return (bottom_ - y_) / line_height_;
}

void PrinterDevice::newline() {
    check_assertion(line_height_ != 0, "font metrics not set");
    // The bottom is not tested here; a y_ moved past it shows up as a failure in the next
    // print_text or lines_left.
    y_ += line_height_;
    x_ = left_;
}

std::int32_t PrinterDevice::text_extent(const char* text, std::int32_t n) {
    check_assertion(dc_ != nullptr, kNotSetUp);
    std::int32_t length = text_length(text);
    // A count beyond the end of the text is cut to its length, so nothing past the terminator is
    // measured.
    return dc_->text_extent(text, n < length ? n : length);
}

std::int32_t PrinterDevice::chars_that_fit(const char* text, std::int32_t width) {
    check_assertion(dc_ != nullptr, kNotSetUp);
    return dc_->chars_that_fit(text, text_length(text), width);
}

std::unique_ptr<PrinterDevice> make_printer_device() {
    // The function itself is passed, not its result, so that each open_printer reads the settings
    // afresh.
    return std::make_unique<PrinterDevice>(make_print_system(), read_print_settings);
}

}  // namespace talvo
