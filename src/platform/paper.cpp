/*
 * Looks up the sheet for a paper size and turns its dimensions into the pixel geometry of a page
 * without margins.
 */
#include "platform/paper.h"

#include <cmath>

namespace talvo {
namespace {

constexpr double kDotsPerInch = 600.0;
constexpr double kHundredthsMmPerInch = 2540.0;

constexpr PaperDimensions kLetter{21590, 27940, "na_letter_8.5x11in", "Letter"};
constexpr PaperDimensions kA4{21000, 29700, "iso_a4_210x297mm", "A4"};

}  // namespace

const PaperDimensions& paper_dimensions(PaperSize paper) {
    // Letter is the fallback for a value other than a4.
    return paper == PaperSize::a4 ? kA4 : kLetter;
}

std::int32_t hundredths_mm_to_pixels(int hundredths_mm) {
    // The product is a double, so it cannot overflow int: 21590 gives exactly 5100, and 21000
    // gives 4960.63, rounded to 4961.
    return static_cast<std::int32_t>(
        std::lround(hundredths_mm * kDotsPerInch / kHundredthsMmPerInch));
}

PageGeometry paper_geometry(PaperSize paper) {
    const PaperDimensions& size = paper_dimensions(paper);
    // The offsets keep their default of 0, so the printable area starts at the paper's edge.
    PageGeometry geometry;
    geometry.physical_width = geometry.page_width = hundredths_mm_to_pixels(size.width);
    geometry.physical_height = geometry.page_height = hundredths_mm_to_pixels(size.length);
    geometry.dpi_x = geometry.dpi_y = static_cast<std::int32_t>(kDotsPerInch);
    return geometry;
}

}  // namespace talvo
