// VbufferLine: one buffered line of a printout, with its kind and its printer style. The
// text may hold line feeds. The text file lays the kinds out by its own rules and ignores
// the style.
#pragma once

#include <cstdint>

#include "support/dsstring.h"

namespace talvo {

enum LineKind : std::int32_t {
    LINE_heading = 0,
    LINE_label = 1,
    LINE_text = 2,
    LINE_group_end = 3,
};

// A printer style: font size in points, bold (1) or regular (0), left margin in inches.
struct LineStyle {
    std::int32_t points;
    std::int32_t bold;
    float indent;
};

inline constexpr LineStyle kHeadingStyle{12, 1, 0.75f};
inline constexpr LineStyle kLabelStyle{10, 1, 1.125f};
inline constexpr LineStyle kBodyStyle{10, 0, 1.125f};

struct VbufferLine {
    dsstring text;
    std::int32_t kind = LINE_text;
    std::int32_t marker = 0;  // 0: not marked
    std::int32_t points = kBodyStyle.points;
    std::int32_t bold = kBodyStyle.bold;
    float indent = kBodyStyle.indent;

    void set_style(const LineStyle& style) {
        points = style.points;
        bold = style.bold;
        indent = style.indent;
    }
};

}  // namespace talvo
