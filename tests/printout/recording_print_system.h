// RecordingPrintSystem: a print system for tests of the printer device. Its default
// printer, page geometry, font metrics and character width are set by the test; every call
// the device makes is logged in order, and the job's hand-over can be made to fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/printing.h"

namespace talvo::testing_support {

struct PrintLog {
    // "page_setup", "create_context DEVICE", "create_font HEIGHT WEIGHT FACE",
    // "delete_font HEIGHT", "select_font HEIGHT" ("select_font stock"),
    // "align left"/"align center", "text X Y TEXT", "start_doc NAME|OUTPUT", "start_page",
    // "end_page", "end_doc", "abort_doc", "delete_dc".
    std::vector<std::string> events;
    std::vector<PrintSettings> settings;  // given to each default_printer
    std::vector<PaperSize> papers;        // given to each create_context
    // The events that start with prefix.
    std::vector<std::string> starting_with(const std::string& prefix) const;
};

struct RecordingPrinterSetup {
    Status page_setup;           // what default_printer answers (default: ok)
    PrinterNames names;          // and the names it gives: "winspool" / "PDF" / "PDF:"
    std::string refuse_context;  // not empty: create_context fails with this reason
    PageGeometry geometry;       // default: Letter at 600 dpi, no offsets
    TextMetrics metrics;         // of every font: default height 100, leading 20
    std::int32_t char_width = 10;
    Status end_doc;  // what end_doc answers
    RecordingPrinterSetup();
};

class RecordingPrintSystem : public PrintSystem {
  public:
    RecordingPrintSystem(RecordingPrinterSetup setup, PrintLog* log)
        : setup_(std::move(setup)), log_(log) {}

    Status default_printer(const PrintSettings& settings, PrinterNames& names) override;
    Status create_context(const PrinterNames& names, PaperSize paper,
                          std::unique_ptr<PrinterContext>& out) override;

  private:
    RecordingPrinterSetup setup_;
    PrintLog* log_;
};

}  // namespace talvo::testing_support
