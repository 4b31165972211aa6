// PrinterDevice: prints a printout on the printer as one job named "TALVO Output": the
// printer, PDF folder and paper of the print settings, read at each job.
// Its units are device pixels: text is measured in the selected font, lines are a line
// height apart (the font's height plus its external leading), margins given in inches are
// turned into pixels of the printable area with the printer's resolution and unprintable
// offsets, and wrapped printing stops at the bottom margin. It draws through a
// PrintSystem of the platform layer; the V-buffer drives it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/printing.h"
#include "printout/paged_print_device.h"
#include "support/dsstring.h"

namespace talvo {

class PrinterDevice : public PagedPrintDevice {
  public:
    static constexpr const char* kDocumentName = "TALVO Output";

    // Gives the print settings for a job; called once at each open_printer.
    using SettingsSource = std::function<PrintSettings()>;

    // Without a settings source every job takes the default settings (the default printer,
    // Letter).
    explicit PrinterDevice(std::unique_ptr<PrintSystem> system, SettingsSource settings = {});
    ~PrinterDevice() override;

    // Starts the job on the printer that the settings name: page 1 begun, margins (0.75,
    // 0.5, 0.25, 0.5) inches, the printer's own font measured. Throws what the settings
    // source throws (code 2 for an unusable setting), Anexception code 4 "PageSetupDlg
    // failed, error code: %d" when there is no default printer, code 2 "Couldn't
    // initialize printer %s" when it cannot be used (with the platform's reason after a
    // colon). Fails "Printer already open" / "Font already initialized" while open.
    void open_printer(const char* job) override;
    // Ends the last page and the job, hands the job over and releases the device. Throws
    // Anexception code 2 "Couldn't print on %s: %s" (destination, reason) when the job was
    // refused or could not be handed over; the device is released either way.
    void close_printer() override;
    void abort_printer() override;
    void new_page() override;
    // Height -(points * dpi / 72 + 0.5), weight 700 or 400; "Times New Roman" when
    // proportional, else "Courier New". Fails "Printer not set up in set_font" when closed.
    void set_font(std::int32_t points, std::int32_t bold, std::int32_t proportional) override;
    FontSettings font_settings() const override { return settings_; }
    // Margins from the paper's edges, in pixels of the printable area: each product cut
    // toward zero, then shifted by the unprintable offsets and clamped to the page. Only
    // remembered while closed.
    void set_margins_inches(double left, double right, double top, double bottom) override;
    void set_output_name(const char* name) override { output_name_.assign(name); }

    // Fails "Page overflow" unless y is above the bottom.
    void print_text(const char* text) override;
    void print_centered(const char* text) override;
    // Fails "line ht not set" before a font is measured, "print off bottom of page" with y
    // below the bottom.
    std::int32_t lines_left() override;
    // Fails "font metrics not set" before a font is measured.
    void newline() override;
    std::int32_t text_extent(const char* text, std::int32_t n) override;
    std::int32_t chars_that_fit(const char* text, std::int32_t width) override;

    bool is_open() const { return dc_ != nullptr; }
    std::int32_t y() const { return y_; }
    std::int32_t top() const { return top_; }
    std::int32_t bottom() const { return bottom_; }
    std::int32_t line_height() const { return line_height_; }
    std::int32_t page_width() const { return page_width_; }
    std::int32_t page_height() const { return page_height_; }

  private:
    void get_printer_dc();
    void get_print_metrics();
    void get_font_metrics();
    // Drops the font and the device context; the device is closed afterwards.
    void release();

    std::unique_ptr<PrintSystem> system_;
    SettingsSource settings_source_;
    std::unique_ptr<PrinterContext> dc_;
    std::unique_ptr<PrintFont> font_;
    TextMetrics metrics_;
    dsstring device_name_;
    dsstring output_name_;
    std::int32_t page_width_ = 0;
    std::int32_t page_height_ = 0;
    std::int32_t line_height_ = 0;
    std::int32_t top_ = 0;
    std::int32_t bottom_ = 0;
    std::int32_t offset_x_ = 0;
    std::int32_t offset_y_ = 0;
    double dpi_x_ = 0.0;
    double dpi_y_ = 0.0;
    std::int32_t y_ = 0;
    FontSettings settings_{12, 0, 0};
};

// The printer device over the real print system (CUPS, or PDF files), with the print
// settings of the configuration (read_print_settings).
std::unique_ptr<PrinterDevice> make_printer_device();

}  // namespace talvo
