// The papers a chart can be printed on: their size, the name CUPS knows each by (its PWG
// media name) and its whole page in pixels at the printer device's 600 dots per inch.
#pragma once

#include <cstdint>

#include "platform/printing.h"

namespace talvo {

struct PaperDimensions {
    int width = 0;  // hundredths of a millimetre, as CUPS gives media sizes
    int length = 0;
    const char* pwg_name = "";  // "na_letter_8.5x11in", "iso_a4_210x297mm"
    const char* label = "";     // "Letter", "A4"
};

const PaperDimensions& paper_dimensions(PaperSize paper);

// Hundredths of a millimetre in pixels at 600 dots per inch, rounded to the nearest.
std::int32_t hundredths_mm_to_pixels(int hundredths_mm);

// The whole sheet at 600 dots per inch, all of it printable (a PDF file has no unprintable
// margin).
PageGeometry paper_geometry(PaperSize paper);

}  // namespace talvo
