// PagedPrintDevice: a PrintDevice with pages, fonts and margins in inches: the printer as
// the V-buffer drives it. Its units are device pixels; lines_left counts whole lines to
// the bottom of the text area in the selected font, so wrapped printing stops at the
// bottom of a page. The printer device implements it.
#pragma once

#include <cstdint>

#include "printout/print_device.h"

namespace talvo {

// The font settings last asked for: points, bold (1) or regular (0), proportional (1) or
// fixed pitch (0).
struct FontSettings {
    std::int32_t points = 0;
    std::int32_t bold = 0;
    std::int32_t proportional = 0;
};

class PagedPrintDevice : public PrintDevice {
  public:
    // Starts a print job on the default printer with page 1 begun, the default margins
    // (0.75, 0.5, 0.25, 0.5 inches) in force and the cursor at their top left. job is a
    // non-empty text kept with the job. Throws Anexception when no printer can be used.
    virtual void open_printer(const char* job) = 0;
    // Ends the last page and the job (the job is printed) and releases the device.
    virtual void close_printer() = 0;
    // Ends the job without printing anything of it and releases the device; drops the
    // pending lines. Used when a printout is abandoned by a failure; safe in any state
    // (nothing happens when no job is open) and throws nothing.
    virtual void abort_printer() = 0;
    // Ends the current page and starts the next; the cursor goes to the top margin.
    virtual void new_page() = 0;
    // Creates and selects a font; the line height follows it.
    virtual void set_font(std::int32_t points, std::int32_t bold, std::int32_t proportional) = 0;
    // The settings last given to set_font, so that a caller can restore them.
    virtual FontSettings font_settings() const = 0;
    // Sets the text area, in inches from the paper's edges, and moves the cursor into it.
    virtual void set_margins_inches(double left, double right, double top, double bottom) = 0;
    // The name a printer that keeps jobs as files gives the next job's file (empty: the
    // job's own name). Takes effect at the next open_printer; other printers ignore it.
    virtual void set_output_name(const char* name) { (void)name; }
};

}  // namespace talvo
