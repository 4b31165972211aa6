// dsstring: storage rules and text operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/test_support.h"
#include "support/dsstring.h"

namespace talvo {
namespace {

using testing_support::assertion_message;

// A buffer that fits is kept while the spare room after the assignment stays under 63, and is
// otherwise replaced by one of the exact length. Capacity counts characters without the
// terminating NUL.
TEST(DsstringStorage, NewStringHolds63AndAssignmentFitsExactlyOrShrinks) {
    dsstring s;
    EXPECT_EQ(s.capacity(), 63);
    EXPECT_EQ(s.length(), 0);
    EXPECT_STREQ(s.c_str(), "");

    s.assign("a");
    EXPECT_EQ(s.capacity(), 63);  // 62 spare: kept

    dsstring empty;
    // This is the edge of the shrink rule: 63 - 0 leaves 63 spare and shrinks, while the
    // one-character text above left 62 and kept its buffer.
    empty.assign("");
    EXPECT_EQ(empty.capacity(), 0);  // 63 spare: shrunk to exact

    std::string long_text(100, 'L');
    s.assign(long_text.c_str());
    EXPECT_EQ(s.capacity(), 100);
    s.assign("short");
    EXPECT_EQ(s.capacity(), 5);  // 95 spare after assignment
    s.assign("abc");
    EXPECT_EQ(s.capacity(), 5);  // fits, 2 spare
    EXPECT_STREQ(s.c_str(), "abc");
}

TEST(DsstringStorage, GrowingAppendReallocatesToTheExactLength) {
    dsstring s;
    s.assign(std::string(60, 'x').c_str());
    s.append("abc");
    EXPECT_EQ(s.capacity(), 63);  // fits in place
    // The text is 63 long and the buffer is full, so one more character forces a reallocation.
    // Growth adds no slack: 63 + 1 gives a capacity of exactly 64.
    s.append("d");
    EXPECT_EQ(s.capacity(), 64);
    EXPECT_EQ(s.length(), 64);
    s.append("");
    EXPECT_EQ(s.capacity(), 64);
    // The source text lies in the buffer that the append has to replace, since 64 + 64 exceeds the
    // capacity of 64. The old characters must be copied before that buffer goes away, and the
    // comparison of the whole text below would show a loss.
    s.append(s);  // appending itself
    EXPECT_EQ(s.length(), 128);
    EXPECT_EQ(s.capacity(), 128);
    EXPECT_EQ(std::string(s.c_str()),
              std::string(60, 'x') + "abcd" + std::string(60, 'x') + "abcd");
}

TEST(DsstringStorage, ReserveGivesAnEmptyBufferAndCopiesDoNotShare) {
    dsstring s("hello");
    // Reserving discards the text, so "hello" is gone and the length is 0. Code that needs a large
    // buffer has to reserve first and fill afterwards.
    s.reserve(200);
    EXPECT_EQ(s.capacity(), 200);
    EXPECT_EQ(s.length(), 0);
    dsstring a("one");
    dsstring b(a);
    b.append("two");
    EXPECT_STREQ(a.c_str(), "one");
    EXPECT_STREQ(b.c_str(), "onetwo");
    // Assignment between strings must copy characters just as the copy constructor does. If the
    // two shared a buffer, the assign to b on the next line would change a as well.
    a = b;
    b.assign("x");
    EXPECT_STREQ(a.c_str(), "onetwo");
}

TEST(DsstringBuilding, AssignPrefixAppendIntAndFormat) {
    dsstring s("something");
    s.assign_prefix("abcdef", 0);
    EXPECT_STREQ(s.c_str(), "");
    s.assign_prefix("abcdef", 3);
    EXPECT_STREQ(s.c_str(), "abc");
    // The count is an upper limit: 10 characters are asked for, but copying stops at the end of
    // the 3-character text.
    s.assign_prefix("abc", 10);
    EXPECT_STREQ(s.c_str(), "abc");
    s.append_int(-42);
    EXPECT_STREQ(s.c_str(), "abc-42");
    // Formatting replaces the content, so the "abc-42" built up by the calls above disappears.
    dsstring::format(s, "%s is %d years", "DOE", 42);
    EXPECT_STREQ(s.c_str(), "DOE is 42 years");
    dsstring::format(s, "%s", std::string(2000, 'y').c_str());
    EXPECT_EQ(s.length(), 1023);  // cut to the work buffer
}

TEST(DsstringSlicing, LeftRightPopTokenAndFind) {
    dsstring s("abcdef");
    EXPECT_STREQ(s.left(2).c_str(), "ab");
    EXPECT_STREQ(s.left(20).c_str(), "abcdef");
    EXPECT_STREQ(s.right(2).c_str(), "ef");
    // A count beyond the length gives the whole text, for the right end as for the left.
    EXPECT_STREQ(dsstring("ab").right(3).c_str(), "ab");
    EXPECT_EQ(s.find("cd"), 2);
    // Not found is -1 because 0 is a valid position, namely a match at the very start.
    EXPECT_EQ(s.find("x"), -1);
    EXPECT_TRUE(s.contains("def"));

    dsstring line("KEY = value = more");
    // The token ends at the first delimiter, which is removed with it; the second '=' stays in the
    // rest. Blanks are not trimmed on either side, so callers that want a bare key must trim it
    // themselves.
    EXPECT_STREQ(line.pop_token('=').c_str(), "KEY ");
    EXPECT_STREQ(line.c_str(), " value = more");
    // Without a delimiter the whole text is the token and the string is left empty. "KEY" and
    // "KEY=" therefore give the same two results, and a caller cannot tell them apart afterwards.
    dsstring alone("KEY");
    EXPECT_STREQ(alone.pop_token('=').c_str(), "KEY");
    EXPECT_STREQ(alone.c_str(), "");
    dsstring at_end("KEY=");
    EXPECT_STREQ(at_end.pop_token('=').c_str(), "KEY");
    EXPECT_STREQ(at_end.c_str(), "");
}

TEST(DsstringEditing, TrimStripCapitalizeAndPad) {
    // Trimming removes vertical tab and form feed too, although is_blank rejects '\v'. The two
    // sets of blanks differ, so one cannot stand in for the other.
    dsstring s(" \t\v\f value \r\n");
    s.trim_left();
    EXPECT_STREQ(s.c_str(), "value \r\n");
    s.trim_right();
    EXPECT_STREQ(s.c_str(), "value");
    // With nothing but blanks, the backward walk of trim_right has to stop at the start of the
    // text.
    dsstring blanks("  \t ");
    blanks.trim_right();
    EXPECT_STREQ(blanks.c_str(), "");

    // Every trailing CR and LF goes, here two pairs, but the blank before them stays.
    dsstring line("text \r\n\r\n");
    line.strip_line_end();
    EXPECT_STREQ(line.c_str(), "text ");

    dsstring word("alert");
    word.capitalize_first();
    EXPECT_STREQ(word.c_str(), "Alert");
    dsstring none;
    none.capitalize_first();
    EXPECT_STREQ(none.c_str(), "");

    dsstring four("abcd");
    // The number is the final width, not the count of dots: 4 characters get 6 dots to reach 10. A
    // text already wider, like the 12 characters below, is left whole.
    four.pad_with_dots(10);
    EXPECT_STREQ(four.c_str(), "abcd......");
    dsstring twelve("abcdefghijkl");
    twelve.pad_with_dots(10);
    EXPECT_STREQ(twelve.c_str(), "abcdefghijkl");
    dsstring wide;
    wide.pad_with_dots(1000);
    EXPECT_EQ(wide.length(), 255);
}

TEST(DsstringEditing, FileNamesAndPrintableText) {
    // The literal is split after \xC8 because a hex escape takes in all hex digits that follow,
    // and the next letter is a 'd'. Each replaced byte becomes one underscore, so the length does
    // not change.
    dsstring name(
        "a:b/c\xC8"
        "d\\e*f?g\"h<i>j|k\x01~");
    name.make_file_name();
    EXPECT_STREQ(name.c_str(), "a_b_c_d_e_f_g_h_i_j_k_~");
    // Control characters, 0x7F and bytes from 0x80 are replaced, but ':' and '/' stay. Text made
    // printable is therefore not yet fit to be a file name.
    dsstring text("tab\there\x7F\x80 ok:/");
    text.make_printable();
    EXPECT_STREQ(text.c_str(), "tab_here__ ok:/");
    // The free functions edit the characters in place, so they need a writable array and not a
    // string literal.
    char plain[] = "x:y";
    make_file_name(plain);
    EXPECT_STREQ(plain, "x_y");
    make_file_name(nullptr);
    make_printable(nullptr);
}

TEST(DsstringCompare, EqualsIsExactAndCaseSensitive) {
    dsstring s("BEGIN SECTION");
    EXPECT_TRUE(s.equals("BEGIN SECTION"));
    EXPECT_FALSE(s.equals("Begin Section"));
    EXPECT_TRUE(s.not_equals("BEGIN SECTION "));
}

// The format-length rule needs formats built at run time.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

TEST(DsstringFailures, NullTextsAndLongFormatsFailWithStringFailure) {
    dsstring s;
    const char* null_text = nullptr;
    const std::string long_format(960, 'f');
    // Each call is wrapped in a function so that assertion_message can run it and catch its
    // failure. The label matters because all cases expect the same message.
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"construct", [&] { dsstring bad(null_text); }},
        {"assign", [&] { s.assign(null_text); }},
        {"append", [&] { s.append(null_text); }},
        {"find", [&] { s.find(null_text); }},
        {"equals", [&] { s.equals(null_text); }},
        {"not_equals", [&] { s.not_equals(null_text); }},
        {"format null", [&] { dsstring::format(s, null_text); }},
        {"format of 960", [&] { dsstring::format(s, long_format.c_str()); }},
        {"read_line null", [&] { s.read_line(nullptr); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assertion_message(c.call), "String failure.") << c.what;
    }
    // 959 characters of format are accepted.
    std::string ok_format(959, 'f');
    // This limit applies to the format itself and makes the call fail at 960, whereas an overlong
    // result is silently cut at 1023. With no conversions in it, the format comes out at its own
    // length.
    dsstring::format(s, ok_format.c_str());
    EXPECT_EQ(s.length(), 959);
}

TEST(CharacterTests, BlanksSeparatorsAndHexDigits) {
    EXPECT_TRUE(is_blank(' '));
    EXPECT_TRUE(is_blank('\t'));
    EXPECT_TRUE(is_blank('\n'));
    EXPECT_TRUE(is_blank('\r'));
    EXPECT_FALSE(is_blank('\v'));
    EXPECT_TRUE(is_blank_text(""));
    EXPECT_TRUE(is_blank_text(" \t\r\n"));
    EXPECT_FALSE(is_blank_text(" x "));

    // Blanks count as separators beside the given character. Alternating the two functions walks
    // the tokens: skip to offset 2 for "12", find its end at 4, skip the comma and blank to 6 for
    // "34".
    const char* text = "  12, 34";
    EXPECT_EQ(find_separator(text, ','), text);
    EXPECT_EQ(skip_separators(text, ','), text + 2);
    EXPECT_EQ(find_separator(text + 2, ','), text + 4);
    EXPECT_EQ(skip_separators(text + 4, ','), text + 6);
    // A last token with no separator after it gives null, not a pointer to the terminator. A loop
    // over tokens must take null as the end of the text.
    EXPECT_EQ(find_separator("abc", ','), nullptr);
    EXPECT_EQ(skip_separators(" ,, ", ','), nullptr);
    EXPECT_EQ(find_separator("", ','), nullptr);
    EXPECT_EQ(skip_separators(nullptr, ','), nullptr);

    EXPECT_EQ(hex_digit_value('0'), 0u);
    EXPECT_EQ(hex_digit_value('9'), 9u);
    EXPECT_EQ(hex_digit_value('A'), 10u);
    EXPECT_EQ(hex_digit_value('f'), 15u);
    // 255 marks a character that is no hex digit; it lies outside the valid results 0 to 15.
    EXPECT_EQ(hex_digit_value('g'), 255u);
    EXPECT_EQ(hex_digit_value(' '), 255u);
}

}  // namespace
}  // namespace talvo
