// RecordingPrinter: a paged device for tests that stands in for the printer. It keeps a
// page in memory at 72 units per inch (a unit is a point), with characters half their
// font size wide and lines two units more than their font size high, and records every
// call the V-buffer makes (fonts, margins, pages, texts) so tests can see the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printout/paged_print_device.h"

namespace talvo::testing_support {

class RecordingPrinter : public PagedPrintDevice {
  public:
    static constexpr std::int32_t kUnitsPerInch = 72;

    // A letter page unless told otherwise; no unprintable offsets.
    explicit RecordingPrinter(std::int32_t page_width = 612, std::int32_t page_height = 792);

    // One text drawn: where, on which page, in which font; centred texts are page headers.
    struct Drawn {
        std::int32_t page;
        std::int32_t x;
        std::int32_t y;
        std::string text;
        std::int32_t points;
        std::int32_t bold;
        bool centered;
    };

    // Calls in order: "open_printer JOB", "close_printer", "abort_printer", "new_page",
    // "set_font P B PROP", "margins L R T B", "centered TEXT", "text TEXT".
    std::vector<std::string> events;
    std::vector<Drawn> drawn;
    // print_text of exactly this text throws Anexception "Printer failure" (empty: never).
    std::string fail_on_text;
    // open_printer throws Anexception "No printer" (as when no printer is installed).
    bool fail_on_open = false;

    bool is_open() const { return open_; }
    std::int32_t page() const { return page_; }
    std::int32_t y() const { return y_; }
    std::int32_t top() const { return top_; }
    std::int32_t bottom() const { return bottom_; }
    std::int32_t line_height() const { return font_.points + 2; }
    // The non-centred texts drawn on page p, in order.
    std::vector<Drawn> texts_on_page(std::int32_t p) const;

    void open_printer(const char* job) override;
    void close_printer() override;
    void abort_printer() override;
    void new_page() override;
    void set_font(std::int32_t points, std::int32_t bold, std::int32_t proportional) override;
    FontSettings font_settings() const override { return font_; }
    void set_margins_inches(double left, double right, double top, double bottom) override;

    void print_text(const char* text) override;
    void print_centered(const char* text) override;
    std::int32_t lines_left() override;
    void newline() override;
    std::int32_t text_extent(const char* text, std::int32_t n) override;
    std::int32_t chars_that_fit(const char* text, std::int32_t width) override;

  private:
    std::int32_t char_width() const { return font_.points / 2 > 0 ? font_.points / 2 : 1; }

    std::int32_t page_width_;
    std::int32_t page_height_;
    bool open_ = false;
    std::int32_t page_ = 0;
    std::int32_t y_ = 0;
    std::int32_t top_ = 0;
    std::int32_t bottom_ = 0;
    FontSettings font_;
};

}  // namespace talvo::testing_support
