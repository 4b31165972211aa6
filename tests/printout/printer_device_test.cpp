// The printer device over a recording print system: its arithmetic (font heights, margins
// in pixels of the printable area, lines left), the calls it makes for a job, its
// checks and failures, and a whole printout through the V-buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "printout/printer_device.h"
#include "printout/vbuffer.h"
#include "recording_print_system.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::PrintLog;
using testing_support::read_file;
using testing_support::RecordingPrinterSetup;
using testing_support::RecordingPrintSystem;
using testing_support::TempDir;

// The device owns the recording print system, so a test cannot reach that object afterwards and
// looks at log instead. The print system gets a pointer to log, so a caller declares log before
// the device: locals are destroyed in reverse order, and the device then goes first.
std::unique_ptr<PrinterDevice> make_device(const RecordingPrinterSetup& setup, PrintLog& log) {
    return std::make_unique<PrinterDevice>(std::make_unique<RecordingPrintSystem>(setup, &log));
}

// "assertion: MESSAGE", "exception N: MESSAGE" or "<no failure>".
std::string failure_of(const std::function<void()>& fn) {
    // An assertion yields no code in the text, an exception does, so one string tells the kind of
    // failure, its code and its message. An exception of another type is not caught here and goes
    // on to the test framework.
    try {
        fn();
    } catch (const Anassertion_failure& failure) {
        return std::string("assertion: ") + failure.message;
    } catch (const Anexception& failure) {
        return "exception " + std::to_string(failure.code) + ": " + failure.message;
    }
    return "<no failure>";
}

// The opening is a fixed sequence: page setup names the printer, the context is made on it, then
// the document and its first page begin. The events are compared as one vector, so an extra call
// or a changed order fails as well.
TEST(PrinterDevice, OpeningStartsTheJobWithTheDefaultMargins) {
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);
    // The output name has to be set before open_printer, because start_doc is sent during the
    // opening and carries this name. The name given to open_printer itself does not show in the
    // recorded events.
    device->set_output_name("DOE JOHN ID1 ID2");
    device->open_printer("DOE JOHN");
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"page_setup", "create_context PDF",
                                        "start_doc TALVO Output|DOE JOHN ID1 ID2", "start_page"}));
    // 0.75, 0.5, 0.25, 0.5 inches on a Letter page of 600 dpi without offsets.
    EXPECT_EQ(device->left(), 450);
    // Right and bottom are positions, not widths: 5100 - 0.5 * 600 = 4800 across, and 6600 - 0.5 *
    // 600 = 6300 down.
    EXPECT_EQ(device->right(), 4800);
    EXPECT_EQ(device->top(), 150);
    EXPECT_EQ(device->bottom(), 6300);
    EXPECT_EQ(device->x(), 450);
    EXPECT_EQ(device->y(), 150);
    EXPECT_EQ(device->line_height(), 120);  // height 100 + external leading 20
    // No create_font or select_font is among the events above, yet the device already reports 12
    // points and a line height: text can be placed straight after the opening, without a set_font.
    EXPECT_EQ(device->font_settings().points, 12);
    EXPECT_EQ(device->font_settings().bold, 0);
}

struct FontCase {
    std::int32_t points;
    std::int32_t bold;
    std::int32_t proportional;
    const char* created;
};

// The pixel height is points * dpi / 72, rounded by adding 0.5 and cutting: 12 points give 100, 8
// points give 66.67 + 0.5, cut to 67. It is passed as a negative number, which in GDI asks for the
// height of the characters rather than of the cell. Bold chooses weight 700 over 400, proportional
// chooses the face.
TEST(PrinterDevice, FontHeightWeightAndFaceAt600Dpi) {
    const FontCase cases[] = {
        {12, 0, 1, "create_font -100 400 Times New Roman"},
        {10, 1, 1, "create_font -83 700 Times New Roman"},  // 83.33 + 0.5, cut
        {8, 0, 1, "create_font -67 400 Times New Roman"},   // the page header
        {10, 0, 0, "create_font -83 400 Courier New"},
    };
    for (const FontCase& c : cases) {
        PrintLog log;
        auto device = make_device(RecordingPrinterSetup(), log);
        device->open_printer("JOB");
        // Dropping the events of the opening makes create_font the first one left, which is what
        // front() reads below.
        log.events.clear();
        device->set_font(c.points, c.bold, c.proportional);
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.front(), c.created) << c.points;
        EXPECT_EQ(device->font_settings().points, c.points);
        EXPECT_EQ(device->font_settings().proportional, c.proportional);
    }
}

// GDI does not allow a font to be deleted while it is selected into a context. The replacement
// therefore has to be created and selected first, and the old font released last.
TEST(PrinterDevice, ANewFontIsSelectedBeforeTheOldOneIsDeleted) {
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);
    device->open_printer("JOB");
    // This gives the device a font of its own to replace. Its height of -100 tells it apart from
    // the -83 of the next one, so the events show which of the two is deleted.
    device->set_font(12, 1, 1);
    log.events.clear();
    device->set_font(10, 0, 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"create_font -83 400 Times New Roman",
                                                    "select_font -83", "delete_font -100"}));
}

// The margins go in as inches from the paper's edges. The wanted values are pixel positions
// counted from the corner of the printable area, so the offset has to come off each margin.
struct MarginCase {
    const char* name;
    double left, right, top, bottom;
    std::int32_t want_left, want_right, want_top, want_bottom;
};

TEST(PrinterDevice, MarginsInPixelsOfThePrintableArea) {
    // A printable area of 4900 x 6400 pixels, 100 pixels in from the paper's edges.
    RecordingPrinterSetup setup;
    setup.geometry.page_width = 4900;
    setup.geometry.page_height = 6400;
    setup.geometry.offset_x = 100;
    setup.geometry.offset_y = 100;
    // First row: 0.75 * 600 = 450, less the offset of 100, is 350 from the left; on the right 4900
    // - 350 = 4550. Second row: 0.1 * 600 = 60 is less than the offset, so the position stops at
    // the edge of the printable area instead of going to -40. Third row: 1.0009 * 600 = 600.54 is
    // cut to 600, which gives 500; rounding up would give 501.
    const MarginCase cases[] = {
        {"0.75 inch with an offset of 100", 0.75, 0.75, 0.5, 0.75, 350, 4550, 200, 6050},
        {"margins smaller than the offsets", 0.1, 0.1, 0.1, 0.1, 0, 4900, 0, 6400},
        {"products cut toward zero", 1.0009, 0.0009, 0.0009, 1.0009, 500, 4900, 0, 5900},
    };
    for (const MarginCase& c : cases) {
        PrintLog log;
        auto device = make_device(setup, log);
        device->open_printer("JOB");
        device->set_margins_inches(c.left, c.right, c.top, c.bottom);
        EXPECT_EQ(device->left(), c.want_left) << c.name;
        EXPECT_EQ(device->right(), c.want_right) << c.name;
        EXPECT_EQ(device->top(), c.want_top) << c.name;
        EXPECT_EQ(device->bottom(), c.want_bottom) << c.name;
    }
}

// The steps build on each other: the cursor left by one call is the starting point of the next, so
// they cannot be reordered or removed singly without working out the later numbers again.
TEST(PrinterDevice, NewMarginsMoveTheCursorIntoTheTextArea) {
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);
    device->open_printer("JOB");  // x 450 at the left margin, y 150 at the top margin

    device->set_margins_inches(1.125, 0.75, 0.5, 0.75);
    EXPECT_EQ(device->x(), 675);  // was at the old left margin
    EXPECT_EQ(device->y(), 300);  // was at the old top margin

    // Two characters of 10 pixels move x from 675 to 695, off the left margin. A cursor at the old
    // margin would follow the new one, and this one must not.
    device->print_text("ab");  // x 695, in the middle of the line
    device->set_margins_inches(0.75, 0.75, 0.5, 0.75);
    EXPECT_EQ(device->x(), 695);  // right of the new left margin: stays
    device->set_margins_inches(1.5, 0.75, 0.5, 0.75);
    EXPECT_EQ(device->x(), 900);  // left of the new left margin: moves to it

    // 7.0 inches are 4200 pixels, and 5100 - 4200 = 900 is also the left margin, so no room is
    // left on the line. The newline adds one line height to the top margin: 300 + 120 = 420.
    device->set_margins_inches(1.5, 7.0, 0.5, 0.75);  // right margin at 900
    EXPECT_EQ(device->x(), 900);                      // at the right margin: a newline
    EXPECT_EQ(device->y(), 420);

    // The bottom, 6600 - 10.9 * 600 = 60, now lies above the top margin of 300. The bottom wins:
    // the cursor goes to 60 and not to the top.
    device->set_margins_inches(1.5, 0.75, 0.5, 10.9);  // bottom margin at 60
    EXPECT_EQ(device->y(), 60);                        // below the bottom: moved up to it
}

// The line height is height plus leading, and the result is the room divided by it with the
// remainder dropped: 1000 / 120 gives 8, and 119 gives 0 because one pixel is missing.
struct LinesLeftCase {
    std::int32_t room;  // pixels from the cursor to the bottom margin
    std::int32_t height;
    std::int32_t leading;
    std::int32_t want;
};

TEST(PrinterDevice, LinesLeftCountsWholeLinesToTheBottom) {
    const LinesLeftCase cases[] = {
        {1000, 100, 20, 8},  // line height 120
        {1000, 100, 0, 10},
        {119, 100, 20, 0},
        {0, 100, 20, 0},
    };
    for (const LinesLeftCase& c : cases) {
        RecordingPrinterSetup setup;
        // The bottom margin of one inch set below takes 600 pixels, so adding them here leaves
        // exactly room pixels between a cursor at 0 and the bottom.
        setup.geometry.page_height = c.room + 600;
        setup.metrics.height = c.height;
        setup.metrics.external_leading = c.leading;
        PrintLog log;
        auto device = make_device(setup, log);
        device->open_printer("JOB");
        device->set_margins_inches(0.75, 0.75, 0.0, 1.0);  // top 0, bottom 600 up
        // The wanted counts hold only for a cursor at 0. It gets there because it stood at the old
        // top margin and follows the new one.
        ASSERT_EQ(device->y(), 0);
        EXPECT_EQ(device->lines_left(), c.want) << c.room << " / " << c.height + c.leading;
    }
}

TEST(PrinterDevice, CharsThatFitAndTextExtentInTheSelectedFont) {
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);  // 10 pixels a character
    device->open_printer("JOB");
    EXPECT_EQ(device->chars_that_fit("abcdefghij", 35), 3);
    EXPECT_EQ(device->chars_that_fit("abc", 9), 0);  // not even the first fits
    EXPECT_EQ(device->chars_that_fit("abc", 1000), 3);
    // The second argument limits the measure to the first 4 of the 6 characters: 4 * 10 = 40.
    EXPECT_EQ(device->text_extent("abcdef", 4), 40);
    // A word that does not fit the room left ends the line first, then goes on whole.
    device->set_margins_inches(0.75, 7.5, 0.25, 0.5);  // line width 600 - 450 = 150
    device->print_text("abcdefghi");                   // 60 pixels of room left
    // The word needs 100 pixels and 60 are left, but a whole line has 150, so it moves down
    // unbroken: y is 150 + 120 = 270 and x is 450 + 100 = 550.
    device->print_wrapped("klmnopqrst");
    EXPECT_EQ(device->x(), 550);
    EXPECT_EQ(device->y(), 270);
}

TEST(PrinterDevice, TextIsDrawnAtTheCursorAndHeadersCentredOnThePage) {
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);
    device->open_printer("JOB");
    log.events.clear();
    device->print_text("Hello");
    // The centre is that of the page, 5100 / 2 = 2550, not that of the text area, which would be
    // 2625 with these margins. The alignment is set back to left afterwards, since later text is
    // placed by its left end, and the cursor stays where "Hello" left it.
    device->print_centered("Page 1");
    EXPECT_EQ(log.events, (std::vector<std::string>{"text 450 150 Hello", "align center",
                                                    "text 2550 150 Page 1", "align left"}));
    EXPECT_EQ(device->x(), 500);
    EXPECT_EQ(device->y(), 150);
}

// The font is selected after start_page, not before it, so the new page has the chosen font
// whatever the page start does to the context. No font is created again: the existing one is
// reused.
TEST(PrinterDevice, ANewPageSelectsTheFontAgainAndGoesToTheTop) {
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);
    device->open_printer("JOB");
    device->set_font(10, 0, 1);
    // The two newlines take the cursor off the top margin; without them the last check would hold
    // even if new_page left y alone.
    device->newline();
    device->newline();
    log.events.clear();
    device->new_page();
    EXPECT_EQ(log.events, (std::vector<std::string>{"end_page", "start_page", "select_font -83"}));
    EXPECT_EQ(device->y(), device->top());
}

// The page ends before the document, and the stock font goes back into the context so that the
// device's own font is no longer selected when it is deleted. The line height falls to 0, the
// state in which newline and lines_left refuse to work.
TEST(PrinterDevice, ClosingHandsTheJobOverAndReleasesEverything) {
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);
    device->open_printer("JOB");
    device->set_font(10, 0, 1);
    log.events.clear();
    device->close_printer();
    EXPECT_EQ(log.events, (std::vector<std::string>{"end_page", "end_doc", "select_font stock",
                                                    "delete_dc", "delete_font -83"}));
    EXPECT_FALSE(device->is_open());
    EXPECT_EQ(device->line_height(), 0);
    // The device opens again for the next printout.
    device->open_printer("JOB2");
    EXPECT_TRUE(device->is_open());
}

// Neither end_page nor end_doc is sent, but the release after abort_doc is the same as at closing.
// Unlike close_printer, which asserts on a closed device, abort_printer may be called again.
TEST(PrinterDevice, AbortingHandsNothingOver) {
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);
    device->open_printer("JOB");
    device->set_font(10, 0, 1);
    log.events.clear();
    device->abort_printer();
    EXPECT_EQ(log.events, (std::vector<std::string>{"abort_doc", "select_font stock", "delete_dc",
                                                    "delete_font -83"}));
    EXPECT_FALSE(device->is_open());
    device->abort_printer();  // closed: nothing happens
    EXPECT_EQ(log.events.size(), 4u);
}

// The configure function changes the setup before the device is made from it; act then runs on the
// finished device. The wanted text is in the form that failure_of returns.
struct FailureCase {
    const char* name;
    std::function<void(RecordingPrinterSetup&)> configure;
    std::function<void(PrinterDevice&)> act;
    std::string want;
};

TEST(PrinterDevice, Failures) {
    auto open = [](PrinterDevice& d) { d.open_printer("JOB"); };
    const FailureCase cases[] = {
        {"no default printer",
         [](RecordingPrinterSetup& s) {
             s.page_setup = Status::with_reason("", "", "no default destination", ENOENT);
             s.names = PrinterNames{};
         },
         open, "exception 4: PageSetupDlg failed, error code: 4104"},
        {"a printer that cannot be used",
         [](RecordingPrinterSetup& s) { s.refuse_context = "no destination PDF"; }, open,
         "exception 2: Couldn't initialize printer PDF: no destination PDF"},
        {"no device names", [](RecordingPrinterSetup& s) { s.names = PrinterNames{}; }, open,
         "assertion: Printer not initialized in get_print_metrics"},
        {"opened twice", [](RecordingPrinterSetup&) {},
         [](PrinterDevice& d) {
             d.open_printer("JOB");
             d.open_printer("JOB");
         },
         "assertion: Printer already open"},
        {"a font while closed", [](RecordingPrinterSetup&) {},
         [](PrinterDevice& d) { d.set_font(10, 0, 1); },
         "assertion: Printer not set up in set_font"},
        {"a new page while closed", [](RecordingPrinterSetup&) {},
         [](PrinterDevice& d) { d.new_page(); }, "assertion: Printer not set up"},
        {"closing while closed", [](RecordingPrinterSetup&) {},
         [](PrinterDevice& d) { d.close_printer(); }, "assertion: Printer not set up"},
        {"a newline before any font", [](RecordingPrinterSetup&) {},
         [](PrinterDevice& d) { d.newline(); }, "assertion: font metrics not set"},
        {"lines left before any font", [](RecordingPrinterSetup&) {},
         [](PrinterDevice& d) { d.lines_left(); }, "assertion: line ht not set"},
        {"text below the bottom",
         [](RecordingPrinterSetup& s) { s.geometry.page_height = 1000; },  // bottom 700
         [](PrinterDevice& d) {
             d.open_printer("JOB");
             // The newlines themselves do not check the bottom: five of them take y from 150 to
             // 750, past 700, without a failure. The assertion comes from the call that follows.
             for (int i = 0; i < 5; ++i) {
                 d.newline();  // y 750
             }
             d.print_text("x");
         },
         "assertion: Page overflow"},
        {"lines left below the bottom",
         [](RecordingPrinterSetup& s) { s.geometry.page_height = 1000; },
         [](PrinterDevice& d) {
             d.open_printer("JOB");
             for (int i = 0; i < 5; ++i) {
                 d.newline();
             }
             d.lines_left();
         },
         "assertion: print off bottom of page"},
        {"a job the printer refuses",
         [](RecordingPrinterSetup& s) {
             s.end_doc =
                 Status::with_reason("", "", "the job was refused: not accepting jobs", EIO);
         },
         [](PrinterDevice& d) {
             d.open_printer("JOB");
             d.close_printer();
         },
         "exception 2: Couldn't print on PDF: the job was refused: not accepting jobs"},
    };
    // Setup, log and device are new for each case, so a device left open or half opened by one
    // failure has no effect on the next.
    for (const FailureCase& c : cases) {
        RecordingPrinterSetup setup;
        c.configure(setup);
        PrintLog log;
        auto device = make_device(setup, log);
        EXPECT_EQ(failure_of([&] { c.act(*device); }), c.want) << c.name;
    }
}

TEST(PrinterDevice, NoDefaultPrinterMakesNoContext) {
    RecordingPrinterSetup setup;
    // The printer names keep their defaults here, so it is the failed status alone that stops the
    // opening before create_context.
    setup.page_setup = Status::with_reason("", "", "no default destination", ENOENT);
    PrintLog log;
    auto device = make_device(setup, log);
    failure_of([&] { device->open_printer("JOB"); });
    EXPECT_EQ(log.events, std::vector<std::string>{"page_setup"});
    EXPECT_FALSE(device->is_open());
}

TEST(PrinterDevice, ARefusedJobLeavesTheDeviceReleased) {
    RecordingPrinterSetup setup;
    setup.end_doc = Status::with_reason("", "", "refused", EIO);
    PrintLog log;
    auto device = make_device(setup, log);
    device->open_printer("JOB");
    // The failure text is checked in the Failures test; here failure_of just catches the exception
    // so that the state left behind can be looked at.
    failure_of([&] { device->close_printer(); });
    EXPECT_FALSE(device->is_open());
    // No set_font was called, so there is no font of the device's own to delete and the context is
    // the last thing released.
    EXPECT_EQ(log.events.back(), "delete_dc");
}

TEST(PrinterDevice, TracesTheDestinationAndItsMetrics) {
    TempDir dir;
    std::string trace = dir.file("trace.txt");
    trace_start(trace.c_str());
    PrintLog log;
    auto device = make_device(RecordingPrinterSetup(), log);
    device->open_printer("JOB");
    device->close_printer();
    trace_stop();
    std::string text = read_file(trace);
    const char* lines[] = {
        "PageSetupDlg function worked\n", "hDevNames (Driver) : winspool\n",
        "hDevNames (Device) : PDF\n",     "hDevNames (Output) : PDF:\n",
        "hDevNames (Default) : 1\n",      "Created printer dc for printer: PDF\n",
        "Getting printer metrics...\n",   "printer_pagewd: 5100\n",
        "printer_pageht: 6600\n",         "PHYSICALOFFSETX: 0\n",
        "Printer dots_per_inch_x: 600\n", "Setting margins (inches)...\n",
        "    margin_inches_xlft 0.75\n",  "    printer_margin_xlft 450\n",
        "    printer_margin_ybot 6300\n", "Getting font metrics...\n",
        "printer_lineht: 120\n",          "deleting printer context\n",
    };
    std::size_t at = 0;
    for (const char* line : lines) {
        // The search goes on from the last match, so the lines must appear in the listed order,
        // while other trace lines may stand between them.
        std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
}

// A printout of several pages through the V-buffer: one document, every page begun and
// ended, a header on each.
TEST(PrinterDevice, AWholePrintoutThroughTheVbuffer) {
    RecordingPrinterSetup setup;
    setup.geometry.page_height = 2400;  // a few lines a page
    PrintLog log;
    // The V-buffer takes over the device, so it must be installed before open, and the printout
    // can be followed only through log.
    vbuffer().install_printer(make_device(setup, log));
    Vbuffer& vb = vbuffer();
    vb.open("DOE JOHN", "", "DOE JOHN ID1 ID2");
    vb.set_page_title("Patient: DOE JOHN");
    for (int i = 0; i < 10; ++i) {
        vb.add_heading(0, "HEADING %d", i);
        vb.add_text("some words of text that fill a line or two of the page");
    }
    vb.end_block();
    vb.close();
    EXPECT_EQ(log.starting_with("start_doc"),
              std::vector<std::string>{"start_doc TALVO Output|DOE JOHN ID1 ID2"});
    // The first start_page comes from the opening and the others from page breaks, and the last
    // end_page comes from the closing. Equal counts therefore show that no page was left
    // unfinished.
    std::size_t pages = log.starting_with("start_page").size();
    EXPECT_GE(pages, 2u);
    EXPECT_EQ(log.starting_with("end_page").size(), pages);
    EXPECT_EQ(log.starting_with("end_doc").size(), 1u);
    for (std::size_t p = 1; p <= pages; ++p) {
        std::string header = "Patient: DOE JOHN, Page " + std::to_string(p);
        bool found = false;
        // Text centred on the page is drawn at x 2550, which picks out the headers. The event also
        // holds the y position, so the header is searched for within it.
        for (const std::string& event : log.starting_with("text 2550 ")) {
            found = found || event.find(header) != std::string::npos;
        }
        EXPECT_TRUE(found) << header;
    }
    // The printout ends with a 10-point font, -83 pixels high, and its deletion after the context
    // is the last step of the closing.
    EXPECT_EQ(log.events.back(), "delete_font -83");
}

}  // namespace
}  // namespace talvo
