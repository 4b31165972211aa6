// The two renderings of the V-buffer's lines: on the text file (headings underlined with
// dashes at column 0, labels joined to their text, text indented by 4 and wrapped at 80)
// and on the printer (each line in its style, a page header on every page, page breaks
// before a heading with fewer than 5 lines left and wherever wrapped lines overflow).
#pragma once

#include <cstdint>

#include "printout/paged_print_device.h"
#include "printout/text_file_device.h"
#include "printout/vbuffer_line.h"
#include "support/dsstring.h"
#include "support/ptr_list.h"

namespace talvo {

using VbufferLineList = PtrList<VbufferLine, ListOwnership::owning>;

// The printer style last applied, so that a style is selected only when it changes.
struct PrinterStyle {
    std::int32_t points = 0;
    std::int32_t bold = 0;
    float indent = 0.0f;
};

// Writes every line on the open text-file device. Fails "Unknown line type" on a kind
// other than 0 to 3.
void render_on_text_file(VbufferLineList& lines, TextFileDevice& device);

// Prints every line on the open printer, starting with the page header of page 1; style
// is the style last applied to this printer and is updated. Fails "Unknown line type" on
// a kind other than 0 to 3, and "Page overflow" when a fresh page has no room for a line.
void render_on_printer(VbufferLineList& lines, PagedPrintDevice& device, const dsstring& page_title,
                       PrinterStyle& style);

// The page header of page n: a new page when n > 1, then "TITLE, Page n" ("Page n" with
// an empty title) centred in 8-point regular type on the current line; the cursor and the
// font settings are as before.
void print_page_header(PagedPrintDevice& device, const dsstring& page_title, std::int32_t page);

}  // namespace talvo
