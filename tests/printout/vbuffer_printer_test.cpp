// The V-buffer's lines as the printer prints them, seen through the recording printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "printout/vbuffer.h"
#include "recording_printer.h"

namespace talvo {
namespace {

using testing_support::RecordingPrinter;

RecordingPrinter& install_recording_printer(std::int32_t page_height = 792) {
    auto printer = std::make_unique<RecordingPrinter>(612, page_height);
    RecordingPrinter& ref = *printer;
    vbuffer().install_printer(std::move(printer));
    return ref;
}

std::vector<std::string> centered_texts(const RecordingPrinter& printer) {
    std::vector<std::string> texts;
    for (const auto& d : printer.drawn) {
        if (d.centered) {
            texts.push_back(d.text);
        }
    }
    return texts;
}

// One line of every kind: each style is selected when it changes and only then; the label
// is followed by ": " and the text by its own blank.
TEST(VbufferPrinter, StylesAndLabels) {
    RecordingPrinter& printer = install_recording_printer();
    Vbuffer& vb = vbuffer();
    vb.open("DOE JOHN", "");
    vb.add_heading(0, "H");
    vb.open_group(0, "Onset");
    vb.add_text("2 days ago.");
    vb.end_block();
    vb.close();
    std::vector<std::string> expected = {
        "open_printer DOE JOHN",
        "set_font 8 0 1",
        "centered Page 1",
        "set_font 12 0 0",
        "set_font 12 1 1",
        "margins 0.75 0.75 0.5 0.75",
        "text H",
        "set_font 10 1 1",
        "margins 1.125 0.75 0.5 0.75",
        "text Onset",
        "text : ",
        "set_font 10 0 1",
        "text  ",
        "text 2 days ago.",
        "close_printer",
    };
    EXPECT_EQ(printer.events, expected);
    EXPECT_FALSE(vb.printer_open());
}

TEST(VbufferPrinter, PageHeaderTexts) {
    RecordingPrinter& printer = install_recording_printer(200);
    Vbuffer& vb = vbuffer();
    for (const char* title : {"Patient: DOE JOHN,  ID1, ID2", ""}) {
        printer.drawn.clear();
        vb.open("JOB", "");
        vb.set_page_title("%s", title);
        vb.add_heading(0, "H");
        for (int i = 0; i < 60; ++i) {
            vb.add_text("Sentence number %d is here.", i);
        }
        vb.close();
        std::string prefix = *title ? std::string(title) + ", " : "";
        std::vector<std::string> headers = centered_texts(printer);
        ASSERT_GE(headers.size(), 2u);
        EXPECT_EQ(headers[0], prefix + "Page 1");
        EXPECT_EQ(headers[1], prefix + "Page 2");
        for (const auto& d : printer.drawn) {
            if (d.centered) {
                EXPECT_EQ(d.points, 8);
                EXPECT_EQ(d.bold, 0);
            }
        }
    }
}

// Before the second heading the cursor stands at y 64 (page header at 18, the top margin
// of 0.5 inch at 36, the first heading's line ends at 50 and 64, the text line at 64), and
// 12-point lines are 14 units high: the bottom margin of 0.75 inch leaves
// (height - 54 - 64) / 14 lines, 5 for a page of 188 and 4 for one of 187.
struct HeadingRoomCase {
    std::int32_t page_height;
    std::int32_t expected_page;
};

void PrintTo(const HeadingRoomCase& c, std::ostream* os) {
    *os << "height " << c.page_height;
}

class HeadingRoomTest : public testing::TestWithParam<HeadingRoomCase> {};

TEST_P(HeadingRoomTest, HeadingNeedsFiveLines) {
    RecordingPrinter& printer = install_recording_printer(GetParam().page_height);
    Vbuffer& vb = vbuffer();
    vb.open("JOB", "");
    vb.add_heading(0, "FIRST");
    vb.add_text("T1");
    vb.add_heading(0, "SECOND");
    vb.add_text("T2");
    vb.close();
    const RecordingPrinter::Drawn* second = nullptr;
    for (const auto& d : printer.drawn) {
        if (d.text == "SECOND") {
            second = &d;
        }
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->page, GetParam().expected_page);
    if (GetParam().expected_page == 2) {
        // After the page header at the top margin (36) and the heading's own newline.
        EXPECT_EQ(second->y, 36 + 14);
        EXPECT_EQ(centered_texts(printer).back(), "Page 2");
    } else {
        EXPECT_EQ(second->y, 64 + 14);
    }
}

INSTANTIATE_TEST_SUITE_P(VbufferPrinter, HeadingRoomTest,
                         testing::Values(HeadingRoomCase{188, 1}, HeadingRoomCase{187, 2}),
                         [](const testing::TestParamInfo<HeadingRoomCase>& param_info) {
                             return param_info.param.expected_page == 1 ? "FiveLinesLeftStays"
                                                                        : "FourLinesLeftNewPage";
                         });

TEST(VbufferPrinter, WrappedLinesCarriedToNextPageAfterHeader) {
    // Bottom at 146: the text's lines at 64, 76, ... 124 fill page 1.
    RecordingPrinter& printer = install_recording_printer(200);
    Vbuffer& vb = vbuffer();
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += (i ? " w" : "w") + std::to_string(i);
    }
    vb.open("JOB", "");
    vb.set_page_title("T");
    vb.add_heading(0, "H");
    vb.add_text(dsstring(text.c_str()));
    vb.close();

    std::vector<RecordingPrinter::Drawn> page1 = printer.texts_on_page(1);
    std::vector<RecordingPrinter::Drawn> page2 = printer.texts_on_page(2);
    ASSERT_EQ(page1.size(), 7u);  // the heading and six lines of text
    EXPECT_EQ(page1.back().y, 124);
    ASSERT_FALSE(page2.empty());
    EXPECT_EQ(printer.page(), 2);
    // Page 2: the header on the top margin, then a newline, then the held lines.
    auto header = std::find_if(printer.drawn.begin(), printer.drawn.end(),
                               [](const auto& d) { return d.centered && d.page == 2; });
    ASSERT_NE(header, printer.drawn.end());
    EXPECT_EQ(header->text, "T, Page 2");
    EXPECT_EQ(header->y, 36);
    EXPECT_LT(header - printer.drawn.begin(),
              std::find_if(printer.drawn.begin(), printer.drawn.end(), [](const auto& d) {
                  return d.page == 2 && !d.centered;
              }) - printer.drawn.begin());
    EXPECT_EQ(page2.front().y, 36 + 12);
    EXPECT_EQ(page2.front().x, 81);
    EXPECT_EQ(page2.front().points, 10);  // the body font, restored after the header
    // Every word, in order, once.
    std::string printed;
    for (std::size_t i = 1; i < page1.size(); ++i) {
        printed += (printed.empty() ? "" : " ") + page1[i].text;
    }
    for (const auto& d : page2) {
        printed += " " + d.text;
    }
    EXPECT_EQ(printed, text);
    for (const auto& d : printer.drawn) {
        EXPECT_LT(d.y, printer.bottom());
    }
}

TEST(VbufferPrinter, PageThatHoldsNoLineFails) {
    // Between the top margin (36) and the bottom one (56) no 10-point line fits below the
    // page header's line: the second page takes none of the held lines.
    RecordingPrinter& printer = install_recording_printer(36 + 12 + 54 + 8);
    Vbuffer& vb = vbuffer();
    vb.open("JOB", "");
    vb.add_heading(VB_body_style, "H");
    vb.add_text("%s", std::string(300, 'x').c_str());
    EXPECT_EQ(testing_support::assertion_message([&] { vb.close(); }), "Page overflow");
    EXPECT_FALSE(vb.printer_open());
    EXPECT_EQ(printer.events.back(), "abort_printer");
    EXPECT_LT(printer.page(), 10);
}

}  // namespace
}  // namespace talvo
