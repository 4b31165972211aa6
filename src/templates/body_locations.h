// Body-location diagrams and locations. A body-location field owns a block of
// kNumBodyLocations patient-record bits, one per body location, whatever its diagram; "DIAGRAM"
// names the picture that the handheld shows for it. The desktop names each marked location for the
// printout.
#pragma once

#include <cstdint>

namespace talvo {

// One patient-record bit per body location, in a field's body-location block.
inline constexpr std::int32_t kNumBodyLocations = 142;
inline constexpr std::int32_t kNumDiagrams = 9;

// The label of body location bit (0 to 141); any other number fails the assertion
// "Invalid bitnum in get_bodyloc_label". The text is constant.
const char* get_bodyloc_label(std::int32_t bit);

// The number (1 to 9) of a "DIAGRAM" value, compared exactly, or 0 when it names no diagram.
std::int32_t diagram_number(const char* name);
// The name of diagram number 1 to 9, or nullptr for any other number.
const char* diagram_name(std::int32_t number);

}  // namespace talvo
