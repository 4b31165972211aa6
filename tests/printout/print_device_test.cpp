// Word wrapping, checked on the text-file device with margins 4 and 80 (line width 76).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/test_support.h"
#include "printout/print_device.h"
#include "printout/text_file_device.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::read_file;
using testing_support::TempDir;

// n must not be negative: the cast would turn it into a huge size, which std::string rejects by
// throwing.
std::string repeat(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// Blanks stand only between words, so the length is count * (word length + 1) - 1: 14 times "wxyz"
// gives 69 characters, and " abcdef" brings that to 76, the full line width.
std::string words(const std::string& word, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i > 0 ? " " : "") + word;
    }
    return text;
}

struct WrapCase {
    const char* name;
    int column;  // where the cursor stands before the text (4: start of the line)
    std::string text;
    std::string expected;  // the whole file, the indent of the first line included
};

// googletest finds this overload by the parameter's type and shows the case name on a failure
// instead of the struct's raw bytes.
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.name;
}

class WrapTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, WritesTheTextAsWrapped) {
    const WrapCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("out.txt");
    TextFileDevice device;
    device.open_file(path.c_str());
    device.set_margins(4, 80);
    if (c.column > 4) {
        // Filler of column - 4 letters moves the cursor from the left margin, 56 letters for
        // column 60. They reach the file, so expected holds them too.
        device.print_text(repeat('p', c.column - 4).c_str());
    }
    ASSERT_EQ(device.x(), c.column);
    device.print_wrapped(c.text.c_str());
    EXPECT_EQ(device.pending_count(), 0);
    device.close_file();
    EXPECT_EQ(read_file(path), c.expected);
}

const std::string kClosing = "Reviewed and approved by: ___________________________";

// A text exactly as wide as the line still breaks: the 76-character sentence is split at its last
// blank and "abcdef" moves down. What happens to a long word depends on the room left: at column
// 60, with 20 columns left, 40 letters move whole to the next line, while at column 40, with 40
// left, 50 letters are cut after 40. One line feed at the end of a text adds nothing, yet an empty
// text ends the line.
INSTANTIATE_TEST_SUITE_P(
    MarginsFourAndEighty, WrapTest,
    testing::Values(
        WrapCase{"Word75Fits", 4, repeat('a', 75), "    " + repeat('a', 75)},
        WrapCase{"Word80CutAfter76", 4, repeat('a', 80), "    " + repeat('a', 76) + "\n    aaaa"},
        WrapCase{"Sentence76BreaksAtLastBlank", 4, words("wxyz", 14) + " abcdef",
                 "    " + words("wxyz", 14) + "\n    abcdef"},
        WrapCase{"Paragraph", 4, words("alpha", 20),
                 "    " + words("alpha", 12) + "\n    " + words("alpha", 8)},
        WrapCase{"Word40AtColumn60StartsNextLine", 60, repeat('b', 40),
                 "    " + repeat('p', 56) + "\n    " + repeat('b', 40)},
        WrapCase{"Word50AtColumn40CutAfter40", 40, repeat('c', 50),
                 "    " + repeat('p', 36) + repeat('c', 40) + "\n    " + repeat('c', 10)},
        WrapCase{"ClosingLineAfterText", 14, "\n\n" + kClosing,
                 "    " + repeat('p', 10) + "\n    \n    " + kClosing},
        WrapCase{"BlanksAtBreakDropped", 71, "abcdefgh   ijkl",
                 "    " + repeat('p', 67) + "abcdefgh\n    ijkl"},
        WrapCase{"SingleBlankPrinted", 10, " ", "    " + repeat('p', 6) + " "},
        WrapCase{"EmptyTextEndsLine", 10, "", "    " + repeat('p', 6) + "\n"},
        WrapCase{"TrailingLineFeedGivesNothing", 4, "word\n", "    word"},
        WrapCase{"TwoTrailingLineFeedsEndLineAndLeaveEmptyOne", 4, "word\n\n", "    word\n    "},
        WrapCase{"LineFeedInsideEndsLine", 10, "one\ntwo",
                 "    " + repeat('p', 6) + "one\n    two"}),
    [](const testing::TestParamInfo<WrapCase>& param_info) {
        // This becomes part of the test's name, so it must be unique and hold only letters, digits
        // and underscores.
        return std::string(param_info.param.name);
    });

TEST(NumCharsThatFit, RefusesLineFeedAndCountsBreaksBeforeBlanks) {
    TextFileDevice device;
    EXPECT_EQ(assertion_message([&] { device.num_chars_that_fit("a\nb", 10); }),
              "Illegal linefeed");
    FitResult fit = device.num_chars_that_fit("ab cd", 5);  // width 5 equals the text's
    // The count stops before the blank, so the blank belongs to neither line unless the caller
    // skips or prints it.
    EXPECT_EQ(fit.count, 2);
    EXPECT_FALSE(fit.cut_inside_word);
    fit = device.num_chars_that_fit("abcdef gh", 4);
    // No blank lies within the first 4 characters, so the count is the whole width and the flag
    // reports the split word.
    EXPECT_EQ(fit.count, 4);
    EXPECT_TRUE(fit.cut_inside_word);
    EXPECT_EQ(device.num_chars_that_fit("", 4).count, 0);
}

// A device whose measures contradict each other: every text is too wide, yet any width
// holds as many characters as the width.
class InconsistentDevice : public PrintDevice {
  public:
    InconsistentDevice() { right_ = 80; }
    void print_text(const char*) override {}
    void print_centered(const char*) override {}
    std::int32_t lines_left() override { return 60; }
    void newline() override { x_ = left_; }
    std::int32_t text_extent(const char*, std::int32_t) override { return 1000; }
    std::int32_t chars_that_fit(const char*, std::int32_t width) override { return width; }
};

TEST(WrapString, InconsistentDeviceFailsTheCount) {
    InconsistentDevice device;
    // "abc" measures 1000 against a right margin of 80, so it cannot fit, yet chars_that_fit finds
    // room for as many characters as the width it is given. wrap_string has to end in the
    // assertion when the two disagree.
    EXPECT_EQ(assertion_message([&] { device.wrap_string("abc", 0); }),
              "num-chars-that-fit failed");
}

}  // namespace
}  // namespace talvo
