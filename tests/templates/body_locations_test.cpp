// Body-location labels and diagram names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/test_support.h"
#include "templates/body_locations.h"

namespace talvo {
namespace {

using testing_support::assertion_message;

TEST(BodyLocations, LabelsByBitNumber) {
    EXPECT_STREQ(get_bodyloc_label(0), "Eye - right");
    EXPECT_STREQ(get_bodyloc_label(8), "Lip");
    EXPECT_STREQ(get_bodyloc_label(18), "Back- upper right");
    EXPECT_STREQ(get_bodyloc_label(21), "Back - lower, left");
    EXPECT_STREQ(get_bodyloc_label(53), "Little finger - left");
    EXPECT_STREQ(get_bodyloc_label(67), "Lower body");
    EXPECT_STREQ(get_bodyloc_label(99), "5th toe - left");
    EXPECT_STREQ(get_bodyloc_label(100), "right carotid");
    EXPECT_STREQ(get_bodyloc_label(118), "C7 Vertebra");
    EXPECT_STREQ(get_bodyloc_label(123), "Sinus - left mastoid");
    EXPECT_STREQ(get_bodyloc_label(134), "Lateral conjuctiva - right");
    EXPECT_STREQ(get_bodyloc_label(141), "Periumbilical");
    std::set<std::string> distinct;
    // A set keeps equal texts once, so a label used for two bits would bring the size below 142.
    // The strings are compared by content, not by pointer.
    for (int bit = 0; bit < kNumBodyLocations; ++bit) {
        distinct.insert(get_bodyloc_label(bit));
    }
    EXPECT_EQ(distinct.size(), 142u);
    // The valid bits are 0 to 141, so -1 and 142 are the nearest refused numbers on either side.
    for (int bit : {-1, 142, 1000}) {
        EXPECT_EQ(assertion_message([&] { get_bodyloc_label(bit); }),
                  "Invalid bitnum in get_bodyloc_label")
            << bit;
    }
}

TEST(BodyLocations, DiagramNumbers) {
    const char* names[] = {"torso",  "head",           "hands",   "legs", "feet",
                           "pulses", "neck vertebras", "sinuses", "eyes"};
    // Diagram numbers start at 1 and the array at 0, so number n belongs to names[n - 1]: torso is
    // 1 and eyes is 9. Both directions are checked against the one table.
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(diagram_number(names[n - 1]), n);
        EXPECT_STREQ(diagram_name(n), names[n - 1]);
    }
    // Names must match in full and in case, and 0 means that no diagram was found. The other
    // direction gives null for the numbers just outside 1 to 9.
    EXPECT_EQ(diagram_number("Torso"), 0);
    EXPECT_EQ(diagram_number("neck"), 0);
    EXPECT_EQ(diagram_name(0), nullptr);
    EXPECT_EQ(diagram_name(10), nullptr);
}

}  // namespace
}  // namespace talvo
