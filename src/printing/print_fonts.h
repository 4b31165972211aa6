// The printer's fonts as fontconfig resolves them. The printout asks for "Times New Roman"
// and "Courier New"; on this platform they must resolve to the metric-compatible Liberation
// Serif and Liberation Mono (or to the fonts themselves), because any other font measures
// differently and silently moves every line break of a printed chart.
#pragma once

#include <string>

#include "platform/status.h"

namespace talvo {

// A face that fontconfig picked for a family and weight.
struct ResolvedFace {
    std::string family;  // the family of the face found
    std::string file;
    int index = 0;
    int weight = 0;  // fontconfig weight of the face found (80 regular, 200 bold)
};

// The face fontconfig picks for family in regular or bold upright style; fails (ENOENT) when
// it finds none.
Status resolve_print_face(const std::string& family, bool bold, ResolvedFace& face);

// Checks that both printer families resolve, regular and bold, to their metric-compatible
// faces; a failure says which family resolves to what.
Status check_print_fonts();

}  // namespace talvo
