// A printer context that draws the job's pages into a PDF in memory, at the geometry of its
// destination, with the fonts fontconfig resolves, and at end_doc gives the finished PDF
// to a JobSink that hands it over (to CUPS, or to a file).
#pragma once

#include <memory>
#include <string>

#include "platform/printing.h"

namespace talvo {

// Where a finished job goes.
class JobSink {
  public:
    virtual ~JobSink() = default;
    // The destination's name, for messages.
    virtual const std::string& destination() const = 0;
    // Hands the finished PDF over. doc_name is the job's name; output_name, when not
    // empty, the name for its file. On failure nothing is left at the destination.
    virtual PrintStatus hand_over(const std::string& doc_name, const std::string& output_name,
                                  const std::string& pdf) = 0;
};

// Fonts shared by the contexts of one print system, so that each face and size is loaded
// and measured once.
class PrintFontCache;
std::shared_ptr<PrintFontCache> make_print_font_cache();
// Empty when the printer fonts resolve to their metric-compatible faces, else why not
// (checked once per cache).
const std::string& print_font_problem(PrintFontCache& fonts);

// A context drawing at geometry, handing its job to sink. Null, with the reason, when the
// printer fonts do not resolve to their metric-compatible faces.
std::unique_ptr<PrinterContext> make_pdf_printer_context(const PageGeometry& geometry,
                                                         std::shared_ptr<PrintFontCache> fonts,
                                                         std::unique_ptr<JobSink> sink,
                                                         std::string* reason);

}  // namespace talvo
