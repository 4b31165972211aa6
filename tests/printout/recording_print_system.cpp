/*
 * Answers a printer device from preset values and writes its requests to one shared PrintLog. The
 * print system gives the printer's names and makes contexts, and a context makes fonts; all of
 * them append to the same log, which keeps the order of events across objects. Destructors log
 * too, so the log, held by plain pointer, must outlive the system, its contexts and their fonts.
 * Questions about geometry, metrics and text width are answered without an event.
 */
#include "recording_print_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace talvo::testing_support {
namespace {

// Carries its height alone, so select and delete events cannot tell two fonts of one height apart;
// weight and face appear in the create_font event.
class RecordedFont : public PrintFont {
  public:
    RecordedFont(std::int32_t height, PrintLog* log) : height_(height), log_(log) {}
    ~RecordedFont() override { log_->events.push_back("delete_font " + std::to_string(height_)); }
    std::int32_t height() const { return height_; }

  private:
    std::int32_t height_;
    PrintLog* log_;
};

class RecordingContext : public PrinterContext {
  public:
    RecordingContext(const RecordingPrinterSetup& setup, PrintLog* log)
        : setup_(setup), log_(log) {}
    ~RecordingContext() override { log_->events.push_back("delete_dc"); }

    PageGeometry geometry() const override { return setup_.geometry; }
    std::unique_ptr<PrintFont> create_font(const FontRequest& request) override {
        char text[160];
        // An event is cut at 159 characters, so a very long face name is logged shortened.
        std::snprintf(text, sizeof text, "create_font %d %d %s", request.height, request.weight,
                      request.face.c_str());
        log_->events.push_back(text);
        return std::make_unique<RecordedFont>(request.height, log_);
    }
    // Null selects the stock font. The cast holds only for fonts made by create_font of this
    // class.
    void select_font(const PrintFont* font) override {
        log_->events.push_back(
            font != nullptr
                ? "select_font " + std::to_string(static_cast<const RecordedFont*>(font)->height())
                : std::string("select_font stock"));
    }
    TextMetrics text_metrics() override { return setup_.metrics; }
    // n may exceed the text: at width 10, "abcd" measures 20 for n = 2 and 40 for n = 9.
    std::int32_t text_extent(const char* text, std::int32_t n) override {
        return std::min(n, static_cast<std::int32_t>(std::strlen(text))) * setup_.char_width;
    }
    // The text is not looked at, so n is the upper bound. At width 10 an extent of 45 gives 4 and
    // a negative one gives 0; n must not be negative, since std::clamp needs its limits in order.
    std::int32_t chars_that_fit(const char*, std::int32_t n, std::int32_t max_extent) override {
        return std::clamp(max_extent / setup_.char_width, 0, n);
    }
    void set_text_align(TextAlign align) override {
        log_->events.push_back(align == TextAlign::center_top ? "align center" : "align left");
    }
    void text_out(std::int32_t x, std::int32_t y, const char* text) override {
        log_->events.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + text);
    }
    void start_doc(const char* doc_name, const char* output_name) override {
        log_->events.push_back(std::string("start_doc ") + doc_name + "|" + output_name);
    }
    void start_page() override { log_->events.push_back("start_page"); }
    void end_page() override { log_->events.push_back("end_page"); }
    // Logged before answering, so a hand-over that is set to fail still shows as an attempt.
    Status end_doc() override {
        log_->events.push_back("end_doc");
        return setup_.end_doc;
    }
    void abort_doc() override { log_->events.push_back("abort_doc"); }

  private:
    RecordingPrinterSetup setup_;
    PrintLog* log_;
};

}  // namespace

std::vector<std::string> PrintLog::starting_with(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& event : events) {
        // An event shorter than prefix compares unequal, and an empty prefix selects all events.
        if (event.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(event);
        }
    }
    return found;
}

RecordingPrinterSetup::RecordingPrinterSetup() {
    names = PrinterNames{"winspool", "PDF", "PDF:", true};
    // 5100 by 6600 dots at 600 dpi is 8.5 by 11 inches, with the printable area as large as the
    // sheet.
    geometry.page_width = geometry.physical_width = 5100;
    geometry.page_height = geometry.physical_height = 6600;
    geometry.dpi_x = geometry.dpi_y = 600;
    metrics = TextMetrics{100, 80, 20, 20};
}

Status RecordingPrintSystem::default_printer(const PrintSettings& settings, PrinterNames& names) {
    log_->events.push_back("page_setup");
    log_->settings.push_back(settings);
    // The names are filled in even when page_setup reports a failure.
    names = setup_.names;
    return setup_.page_setup;
}

Status RecordingPrintSystem::create_context(const PrinterNames& names, PaperSize paper,
                                            std::unique_ptr<PrinterContext>& out) {
    log_->events.push_back("create_context " + names.device);
    log_->papers.push_back(paper);
    // A refusal is still logged, and leaves out as it was.
    if (!setup_.refuse_context.empty()) {
        return Status::with_reason("", "", setup_.refuse_context, EIO);
    }
    out = std::make_unique<RecordingContext>(setup_, log_);
    return Status::ok();
}

}  // namespace talvo::testing_support
