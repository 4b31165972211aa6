// The V-buffer's lines as the text file shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "common/test_support.h"
#include "printout/vbuffer.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// Drives the shared V-buffer through whole printouts and compares the resulting text file with
// exact strings. The fixture opens the buffer on a file in its own temporary directory, lets a
// test add headings, labelled groups and text, then closes it and reads the file back. Text is
// gathered into a paragraph until a heading, a label or the close ends it, so the result depends
// on the order of calls. The underline expected below a heading is built here, as long as the
// heading itself.
std::string dashes(int n) {
    return std::string(static_cast<std::size_t>(n), '-');
}

class VbufferTextTest : public testing::Test {
  protected:
    // Builds one printout to a file with build and gives the file's content.
    std::string print(const std::function<void(Vbuffer&)>& build) {
        Vbuffer& vb = vbuffer();
        vb.open("", path.c_str());
        build(vb);
        // Must come before the read: text still waiting in an unfinished paragraph reaches the
        // file only once the buffer is closed.
        vb.close();
        return read_file(path);
    }

    TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    std::string path = dir.file("printout.txt");
};

TEST_F(VbufferTextTest, HeadingHasTwoLineEndsAndDashes) {
    std::string text = print([](Vbuffer& vb) {
        vb.add_heading(0, "%s", "CHIEF COMPLAINT");
        vb.add_text("%s", "Head, Headache");
        vb.end_block();
    });
    // Two line ends stand before a heading, 15 dashes match its 15 characters, and body text is
    // indented by four blanks.
    EXPECT_EQ(text, "\n\nCHIEF COMPLAINT\n" + dashes(15) + "\n    Head, Headache");
}

TEST_F(VbufferTextTest, LabelsJoinTheirTextWithOrWithoutColon) {
    std::string text = print([](Vbuffer& vb) {
        vb.add_heading(0, "H");
        // A label that already holds a colon is followed by a blank alone; "Onset" below has none
        // and gets ": ".
        vb.open_group(0, "Pain: location");
        vb.add_text("left knee.");
        vb.close_group();
        vb.open_group(0, "Onset");
        vb.add_text("2 days ago.");
        vb.close_group();
    });
    EXPECT_EQ(text, "\n\nH\n-\n    Pain: location left knee. Onset: 2 days ago.");
}

TEST_F(VbufferTextTest, TextsJoinIntoOneLinePerParagraphAndPerGroup) {
    Vbuffer& vb = vbuffer();
    vb.open("", path.c_str());
    vb.add_heading(0, "H");
    vb.add_text("A.");
    vb.add_text("B.");
    vb.add_text("C.");
    EXPECT_EQ(vb.line_count(), 1);  // the heading; the paragraph is not a line yet
    vb.open_group(0, "Exam");
    vb.add_text("a.");  // ends the paragraph: heading, "A. B. C.", label
    vb.add_text("b.");
    EXPECT_EQ(vb.line_count(), 3);
    vb.close_group();  // the group's text, then the group-end line
    EXPECT_EQ(vb.line_count(), 5);
    EXPECT_FALSE(vb.group_open());
    vb.add_text("After.");
    vb.close();
    // Closing empties the line store as well as writing it, ready for the next printout.
    EXPECT_EQ(vb.line_count(), 0);
    EXPECT_EQ(read_file(path), "\n\nH\n-\n    A. B. C. Exam: a. b. After.");
}

TEST_F(VbufferTextTest, HeadingsAndLabelsWithoutTextLeaveNoTrace) {
    std::string text = print([](Vbuffer& vb) {
        vb.add_heading(0, "EMPTY SUBSECTION");
        vb.end_block();
        vb.add_heading(0, "LABEL ONLY");
        vb.open_group(0, "Unused");
        vb.end_block();
        // Both headings and the label are gone from the store itself, not merely skipped in the
        // output.
        EXPECT_EQ(vb.line_count(), 0);
        vb.add_heading(0, "FIRST");  // two headings in a row: both kept
        vb.add_heading(VB_body_style, "SECOND");
        vb.add_text("text.");
    });
    // SECOND has its own two line ends after the one that finishes FIRST's dashes, hence three in
    // a row.
    EXPECT_EQ(text, "\n\nFIRST\n-----\n\n\nSECOND\n------\n    text.");
}

TEST_F(VbufferTextTest, InsertedTextsFollowTheMarkedLineLastFirst) {
    // Insertion goes directly behind the marked line, so Y, inserted after X, ends up in front of
    // it, and both precede "Later.", which was added before them.
    std::string text = print([](Vbuffer& vb) {
        vb.add_heading(0, "H");
        vb.add_text("Marked.");
        vb.mark_last_line(1);
        vb.add_text("Later.");
        vb.insert_after_marker(1, 0, "%s", "X");
        vb.insert_after_marker(1, 1, dsstring("Y"));
        vb.insert_after_marker(2, 0, "Z");  // no line carries marker 2
    });
    EXPECT_EQ(text, "\n\nH\n-\n    Marked. Y X Later.");
}

TEST_F(VbufferTextTest, YesNoSentences) {
    std::string text = print([](Vbuffer& vb) {
        vb.add_heading(0, "H");
        // The first value picks the wording: 1 gives the capitalised text, 0 adds " - no", 2 gives
        // the text without it. A non-empty third value goes in parentheses before the full stop.
        vb.add_yes_no(YesNoItem{1, dsstring("fever"), dsstring("")});
        vb.add_yes_no(YesNoItem{0, dsstring("chest pain"), dsstring("")});
        vb.add_yes_no(YesNoItem{0, dsstring("fever"), dsstring("since Tuesday")});
        vb.add_yes_no(YesNoItem{2, dsstring("3 beats"), dsstring("irregular")});
    });
    EXPECT_EQ(text,
              "\n\nH\n-\n    Fever. Chest pain - no. Fever - no (since Tuesday). 3 beats "
              "(irregular).");
}

TEST_F(VbufferTextTest, FinishedTextsPrintUnchanged) {
    std::string text = print([](Vbuffer& vb) {
        // Text passed as a dsstring is not a format, so its percent signs must survive; read as a
        // format, "%s" and "%n" would look for arguments that are not there.
        vb.set_page_title(dsstring("100% %s"));
        vb.add_heading(0, dsstring("Patient: 100%d"));
        vb.add_text(dsstring("%s %n"));
        EXPECT_STREQ(vb.page_title().c_str(), "100% %s");
    });
    EXPECT_EQ(text, "\n\nPatient: 100%d\n" + dashes(14) + "\n    %s %n");
}

TEST_F(VbufferTextTest, LongFormattedTextIsCutToTheWorkBuffer) {
    std::string text = print([](Vbuffer& vb) {
        vb.add_heading(0, "H");
        vb.add_text("%s", std::string(5000, 'a').c_str());
    });
    // The heading "H" holds no 'a', so the count covers the body text alone: 4015 of the 5000
    // characters remain.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 4015);
}

// The frame of a chart as the printout driver builds it.
TEST_F(VbufferTextTest, ChartFrame) {
    std::string text = print([](Vbuffer& vb) {
        const char* heading = "Patient: DOE JOHN,  ID1, ID2";
        vb.set_page_title("%s", heading);
        vb.add_heading(0, "%s", heading);
        // The last line end of a text is not printed as one. "\n" alone leaves just its four-blank
        // indent, which is why the next line starts with eight; "A-77\n\n" gives one line end and
        // an indent, then the heading adds two more.
        vb.add_text("\n");
        vb.mark_last_line(1);
        vb.add_text("Medical record number: %s\n\n", "A-77");
        vb.add_heading(0, "%s", "CHIEF COMPLAINT");
        vb.add_text("%s\n\n", "Head, Headache");
        vb.end_block();
        vb.add_heading(0, "%s", "HISTORY - General");
        vb.open_group(0, "Onset");
        vb.add_text("2 days ago.");
        vb.close_group();
        vb.open_group(0, "Pain: location");
        vb.add_text("left knee.");
        vb.close_group();
        vb.add_text("Fever - no.");
        vb.end_block();
        // Line ends at the front of a text do count: both are printed, after the blank that joins
        // this text to "Fever - no."
        vb.add_text("\n\nReviewed and approved by: ___________________________");
    });
    std::string expected =
        "\n"
        "\n"
        "Patient: DOE JOHN,  ID1, ID2\n" +
        dashes(28) +
        "\n"
        "        Medical record number: A-77\n"
        "    \n"
        "\n"
        "CHIEF COMPLAINT\n" +
        dashes(15) +
        "\n"
        "    Head, Headache\n"
        "    \n"
        "\n"
        "HISTORY - General\n" +
        dashes(17) +
        "\n"
        "    Onset: 2 days ago. Pain: location left knee. Fever - no. \n"
        "    \n"
        "    Reviewed and approved by: ___________________________";
    EXPECT_EQ(text, expected);
}

TEST_F(VbufferTextTest, SecondPrintoutStartsClean) {
    print([](Vbuffer& vb) {
        vb.add_heading(0, "ONE");
        vb.add_text("first chart, left mid-line");
        // Left pending on purpose: neither this heading nor the unfinished line may leak into the
        // next printout, which writes to the same path.
        vb.add_heading(0, "PENDING");  // never followed by text
    });
    std::string text = print([](Vbuffer& vb) {
        vb.add_heading(0, "TWO");
        vb.add_text("second.");
    });
    EXPECT_EQ(text, "\n\nTWO\n---\n    second.");
}

}  // namespace
}  // namespace talvo
