// A printer context that draws the job's pages into a PDF in memory, at the geometry of its
// destination, with the fonts of a PrintFontCache, and at end_doc gives the finished PDF to
// a JobSink that hands it over (to CUPS, or to a file).
#pragma once

#include <memory>

#include "platform/printing.h"
#include "platform/status.h"
#include "printing/job_sink.h"
#include "printing/print_font_cache.h"

namespace talvo {

// A context drawing at geometry, handing its job to sink, in out. Fails when the printer
// fonts do not resolve to their metric-compatible faces, or cannot be loaded.
Status make_pdf_printer_context(const PageGeometry& geometry, std::shared_ptr<PrintFontCache> fonts,
                                std::unique_ptr<JobSink> sink,
                                std::unique_ptr<PrinterContext>& out);

}  // namespace talvo
