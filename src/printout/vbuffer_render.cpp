/*
 * Turns the V-buffer's lines into device calls, once for the text file and once for the printer.
 * Both renderings walk the list in order and let consecutive text lines run on in one paragraph,
 * divided by a blank. The text file holds a label back until its text comes; the printer writes it
 * at once and keeps a running style and page number. Page breaks on the printer arise before a
 * heading that has too little room and after a line whose wrapped parts the device still holds.
 */
#include "printout/vbuffer_render.h"

#include "support/failure.h"

namespace talvo {
namespace {

constexpr std::int32_t kTextFileRight = 80;
constexpr std::int32_t kTextFileTextLeft = 4;
constexpr std::int32_t kHeaderPoints = 8;
constexpr std::int32_t kProportional = 1;
// A heading needs this many lines left on its page, or it starts the next one.
constexpr std::int32_t kLinesForHeading = 5;
constexpr double kRightInches = 0.75;
constexpr double kTopInches = 0.5;
constexpr double kBottomInches = 0.75;
constexpr const char* kUnknownLineType = "Unknown line type";

// A colon anywhere in the label counts: "Plan" gets ": " and "Plan:" gets a single blank, so both
// read "Plan: " before their text.
const char* label_separator(const dsstring& label) {
    return label.contains(":") ? " " : ": ";
}

// Font and margins are compared separately. Going from a label (10, bold, 1.125) to body text (10,
// regular, 1.125) selects a new font but leaves the margins alone. The float comparison is exact
// because indents are copied from style constants, not computed. The zero start style matches none
// of the three constants, so the first line selects both.
void apply_style(const VbufferLine& line, PagedPrintDevice& device, PrinterStyle& style) {
    if (line.points != style.points || line.bold != style.bold) {
        style.points = line.points;
        style.bold = line.bold;
        device.set_font(style.points, style.bold, kProportional);
    }
    if (line.indent != style.indent) {
        style.indent = line.indent;
        device.set_margins_inches(static_cast<double>(style.indent), kRightInches, kTopInches,
                                  kBottomInches);
    }
}

}  // namespace

void render_on_text_file(VbufferLineList& lines, TextFileDevice& device) {
    // Carries a label over to the next text line, so that both go out in a single print_wrapped
    // call.
    dsstring held_label;
    dsstring joined;
    for (VbufferLine* line = lines.first(); line != nullptr; line = lines.next()) {
        switch (line->kind) {
            case LINE_heading: {
                device.set_margins(0, kTextFileRight);
                // The first newline ends the text before the heading, the second leaves an empty
                // line above it.
                device.newline();
                device.newline();
                device.print_text(line->text.c_str());
                device.newline();
                dsstring dashes;
                dashes.reserve(line->text.length());
                for (std::int32_t i = 0; i < line->text.length(); ++i) {
                    dashes.append("-");
                }
                device.print_text(dashes.c_str());
                device.newline();
                break;
            }
            case LINE_label:
                held_label.assign(line->text);
                held_label.append(label_separator(line->text));
                break;
            case LINE_text:
                device.set_margins(kTextFileTextLeft, kTextFileRight);
                // Text lines do not end with a newline, so the cursor may stand behind the
                // previous text: "A." and then "B." come out as "A. B.".
                if (!device.at_line_start()) {
                    device.print_wrapped(" ");
                }
                if (held_label.length() > 0) {
                    joined.assign(held_label);
                    joined.append(line->text);
                    held_label.assign("");
                    device.print_wrapped(joined.c_str());
                } else {
                    device.print_wrapped(line->text.c_str());
                }
                break;
            case LINE_group_end:
                break;
            default:
                report_assertion_failure(kUnknownLineType);
        }
    }
}

void print_page_header(PagedPrintDevice& device, const dsstring& page_title, std::int32_t page) {
    if (page > 1) {
        device.new_page();
    }
    dsstring header(page_title);
    if (header.length() > 0) {
        header.append(", ");
    }
    header.append("Page ");
    header.append_int(page);
    // The caller's PrinterStyle is not told about the header's font. Without noting and restoring
    // the settings, apply_style would take the line's font as still selected and the next line
    // would print at 8 points.
    FontSettings noted = device.font_settings();
    device.set_font(kHeaderPoints, 0, kProportional);
    device.print_centered(header.c_str());
    device.set_font(noted.points, noted.bold, noted.proportional);
}

void render_on_printer(VbufferLineList& lines, PagedPrintDevice& device, const dsstring& page_title,
                       PrinterStyle& style) {
    std::int32_t page = 1;
    print_page_header(device, page_title, page);
    for (VbufferLine* line = lines.first(); line != nullptr; line = lines.next()) {
        // The style is applied before the room is measured, so lines_left is asked with the
        // heading's own font and margins selected. With 4 lines left the heading moves to a new
        // page, with 5 it stays.
        apply_style(*line, device, style);
        if (line->kind == LINE_heading && device.lines_left() < kLinesForHeading) {
            ++page;
            print_page_header(device, page_title, page);
        }
        switch (line->kind) {
            case LINE_heading:
                device.newline();
                device.print_wrapped(line->text.c_str());
                device.newline();
                break;
            case LINE_label:
                if (!device.at_line_start()) {
                    device.print_wrapped(" ");
                }
                device.print_wrapped(line->text.c_str());
                device.print_wrapped(label_separator(line->text));
                break;
            case LINE_text:
                if (!device.at_line_start()) {
                    device.print_wrapped(" ");
                }
                device.print_wrapped(line->text.c_str());
                break;
            case LINE_group_end:
                break;
            default:
                report_assertion_failure(kUnknownLineType);
        }
        while (device.pending_count() > 0) {
            // Each turn opens one page and places what fits: 70 held lines on pages that take 50
            // leave 20, then 0, and use two pages. The count is noted before the flush so that the
            // check can tell whether this page took anything.
            std::int32_t held = device.pending_count();
            ++page;
            print_page_header(device, page_title, page);
            device.newline();
            device.flush_pending();
            // A page that takes none of the held lines would be followed by endless
            // empty pages.
            check_assertion(device.pending_count() < held, "Page overflow");
        }
    }
}

}  // namespace talvo
