// Printing: what the printer device needs from the platform, in place of the default
// printer's device context and the page-setup dialog. A PrintSystem finds the destination
// that the print settings name and makes a PrinterContext for it; the context measures and
// draws text in device pixels, keeps the pages of one job and hands the job over at end_doc.
//
// The real system is made by make_print_system (print_system.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/status.h"

namespace talvo {

// The page-setup dialog's code for "no default printer": what a printer device reports when
// the print system finds no destination to print on.
inline constexpr std::int32_t kNoDefaultPrinterError = 4104;

// The paper a chart is printed on.
enum class PaperSize { letter, a4 };

// Where and on what paper jobs are printed: the user's settings, given by the caller for
// each job (the platform reads no configuration).
struct PrintSettings {
    // A CUPS destination, "queue" or "queue/instance"; empty: the default destination.
    std::string printer_name;
    // Not empty: jobs are written to this folder as PDF files instead of CUPS.
    std::string pdf_dir;
    PaperSize paper = PaperSize::letter;
};

// The default destination's names, as the page-setup dialog gives them.
struct PrinterNames {
    std::string driver;
    std::string device;  // the name the user knows the printer by
    std::string output;
    bool is_default = true;

    // Whether the dialog gave no device names at all.
    bool empty() const { return driver.empty() && device.empty() && output.empty(); }
};

// The device capabilities the printer device reads, in pixels.
struct PageGeometry {
    std::int32_t page_width = 0;  // printable area
    std::int32_t page_height = 0;
    std::int32_t physical_width = 0;  // the paper
    std::int32_t physical_height = 0;
    std::int32_t offset_x = 0;  // unprintable offsets: paper edge to printable area
    std::int32_t offset_y = 0;
    std::int32_t dpi_x = 0;
    std::int32_t dpi_y = 0;
};

// A font as the printer device asks for it.
struct FontRequest {
    std::int32_t height = 0;    // negative: the character height (em size) in pixels
    std::int32_t weight = 400;  // 400 regular, 700 bold
    std::string face;           // "Times New Roman", "Courier New"
};

// Metrics of the selected font, in pixels.
struct TextMetrics {
    std::int32_t height = 0;  // ascent + descent
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t external_leading = 0;  // the line gap
};

enum class TextAlign { left_top, center_top };

// A font made by a context; select it into that context to use it. Outlives no context.
class PrintFont {
  public:
    virtual ~PrintFont() = default;
};

// A device context of one printer. Text is measured and drawn in the selected font, in
// pixels from the top left of the printable area. Destroying the context releases it; a
// document that was not ended by end_doc is dropped and nothing of it is handed over.
class PrinterContext {
  public:
    virtual ~PrinterContext() = default;

    virtual PageGeometry geometry() const = 0;

    // Makes a font; never null. A font the system cannot provide is refused when the
    // context is made, not here.
    virtual std::unique_ptr<PrintFont> create_font(const FontRequest& request) = 0;
    // Selects a font made by this context; nullptr selects the stock font. The font must
    // stay alive while it is selected.
    virtual void select_font(const PrintFont* font) = 0;
    virtual TextMetrics text_metrics() = 0;
    // Width of the first n characters of text (n at most its length).
    virtual std::int32_t text_extent(const char* text, std::int32_t n) = 0;
    // How many of the first n characters of text fit in max_extent: the longest prefix
    // whose width is at most max_extent.
    virtual std::int32_t chars_that_fit(const char* text, std::int32_t n,
                                        std::int32_t max_extent) = 0;
    virtual void set_text_align(TextAlign align) = 0;
    // Draws text with its reference point (top left, or top centre) at (x, y).
    virtual void text_out(std::int32_t x, std::int32_t y, const char* text) = 0;

    // Starts the document of the job named doc_name. output_name, when not empty, is the
    // name a file-only destination gives the document's file; else doc_name is used.
    virtual void start_doc(const char* doc_name, const char* output_name) = 0;
    virtual void start_page() = 0;
    virtual void end_page() = 0;
    // Ends the document and hands the job over to the destination. On failure nothing is
    // left behind (no job, no file).
    virtual Status end_doc() = 0;
    // Drops the document: nothing of it is handed over.
    virtual void abort_doc() = 0;
};

class PrintSystem {
  public:
    virtual ~PrintSystem() = default;
    // The names of the destination the settings choose, without showing a dialog: the PDF
    // folder when settings.pdf_dir is set, else the named printer (not looked up here: a
    // name the server does not know fails at create_context), else the default destination.
    // A failure means there is no destination to print on (kNoDefaultPrinterError), and
    // says why; names left empty on success: the dialog gave none.
    virtual Status default_printer(const PrintSettings& settings, PrinterNames& names) = 0;
    // A device context for the printer of names, printing on paper, in out; a failure says
    // why the printer cannot be used (or has no such paper).
    virtual Status create_context(const PrinterNames& names, PaperSize paper,
                                  std::unique_ptr<PrinterContext>& out) = 0;
};

}  // namespace talvo
