// The V-buffer's checks, and printouts abandoned by a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "printout/vbuffer.h"
#include "printout/vbuffer_render.h"
#include "recording_printer.h"
#include "support/failure.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::exception_message;
using testing_support::read_file;
using testing_support::RecordingPrinter;
using testing_support::TempDir;
using testing_support::write_file;

// Lists the directory so that a test can see whether an unfinished printout was left in it.
std::vector<std::string> names_in(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The shared V-buffer takes ownership, so the reference is taken before the move and is good while
// the V-buffer keeps this printer. The printer also stays installed after the test, but a printout
// with an empty job name does not use it.
RecordingPrinter& install_recording_printer() {
    auto printer = std::make_unique<RecordingPrinter>();
    RecordingPrinter& ref = *printer;
    vbuffer().install_printer(std::move(printer));
    return ref;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
TEST(VbufferChecks, Messages) {
    TempDir dir;
    std::string path = dir.file("x.txt");
    install_recording_printer();
    Vbuffer& vb = vbuffer();
    std::string longest(4015, 'f');
    std::string too_long(4016, 'f');

    vb.open("JOB", path.c_str());
    EXPECT_EQ(assertion_message([&] { vb.open("JOB", ""); }), "Printer already open");
    EXPECT_TRUE(vb.printer_open());  // the open printout is left as it was
    EXPECT_EQ(assertion_message([&] { vb.mark_last_line(1); }), "No line to mark");
    // The buffer is still empty, yet the complaint is about the number: the marker is checked
    // before the line is looked for.
    EXPECT_EQ(assertion_message([&] { vb.mark_last_line(0); }), "Illegal marker number");
    EXPECT_EQ(assertion_message([&] { vb.insert_after_marker(-1, 0, "x"); }),
              "Illegal marker number");
    EXPECT_EQ(assertion_message([&] { vb.add_text(longest.c_str()); }), "<no failure>");
    // The same limit is tried for text, headings, groups and the page title, since each takes a
    // format of its own.
    EXPECT_EQ(assertion_message([&] { vb.add_text(too_long.c_str()); }), "V-buffer overflow");
    EXPECT_EQ(assertion_message([&] { vb.add_heading(0, too_long.c_str()); }), "V-buffer overflow");
    EXPECT_EQ(assertion_message([&] { vb.open_group(0, too_long.c_str()); }), "V-buffer overflow");
    EXPECT_EQ(assertion_message([&] { vb.set_page_title(too_long.c_str()); }), "V-buffer overflow");
    // Closes the printout without rendering it, which lets the next open succeed.
    vb.abandon();

    // With an empty job name the printer is not involved, so the second open meets the check on
    // the file.
    vb.open("", path.c_str());
    EXPECT_EQ(assertion_message([&] { vb.open("", path.c_str()); }), "File already open");
    vb.abandon();
}
#pragma GCC diagnostic pop

// Calls both renderers directly on a list built by hand, because the line kind is set to a value
// they do not know.
TEST(VbufferChecks, UnknownLineType) {
    TempDir dir;
    VbufferLineList lines;
    auto line = std::make_unique<VbufferLine>();
    line->kind = 4;
    lines.append(std::move(line));
    TextFileDevice file;
    file.open_file(dir.file("x.txt").c_str());
    EXPECT_EQ(assertion_message([&] { render_on_text_file(lines, file); }), "Unknown line type");
    RecordingPrinter printer;
    // Opening sets the margins; before it the top and bottom are both 0 and no text would fit on
    // the page.
    printer.open_printer("JOB");
    PrinterStyle style;
    EXPECT_EQ(assertion_message([&] { render_on_printer(lines, printer, dsstring(), style); }),
              "Unknown line type");
}

TEST(VbufferChecks, OpenWithoutDevicesRendersNothing) {
    TempDir dir;
    RecordingPrinter& printer = install_recording_printer();
    Vbuffer& vb = vbuffer();
    vb.open("", "");
    vb.add_heading(0, "H");
    vb.add_text("text");
    vb.mark_last_line(1);
    // The heading and the text are the two lines; marking adds none.
    EXPECT_EQ(vb.line_count(), 2);
    vb.close();
    EXPECT_EQ(vb.line_count(), 0);
    EXPECT_TRUE(printer.events.empty());
    EXPECT_FALSE(vb.printer_open());
    EXPECT_FALSE(vb.file_open());
}

// A good printout to path; gives the file.
std::string good_printout(const std::string& path, const char* job = "") {
    Vbuffer& vb = vbuffer();
    vb.open(job, path.c_str());
    // Placed after open(), so it covers the building of the printout: if a call below throws, the
    // guard abandons what is open. After a normal close() it leaves the finished file alone.
    PrintoutGuard guard;
    vb.add_heading(0, "GOOD");
    vb.add_text("chart.");
    vb.end_block();
    vb.close();
    return read_file(path);
}

// Two empty lines, the heading with one dash for each of its four letters, then the text indented
// by four, with no line end after it.
const char* const kGoodText = "\n\nGOOD\n----\n    chart.";

TEST(VbufferAbandon, FailureWhileBuildingLeavesNoFileAndNextPrintoutWorks) {
    TempDir dir;
    std::string path = dir.file("DOE JOHN ID1 ID2.txt");
    Vbuffer& vb = vbuffer();
    // The guard lives inside the lambda, so it has already run when the message comes back, and
    // the checks below see its effect.
    std::string message = assertion_message([&] {
        vb.open("", path.c_str());
        PrintoutGuard guard;
        vb.add_heading(0, "BAD");
        vb.add_text("half a chart");
        // Marker 0 is illegal, so this line throws and close() is not reached.
        vb.mark_last_line(0);
        vb.close();
    });
    EXPECT_EQ(message, "Illegal marker number");
    EXPECT_FALSE(vb.file_open());
    EXPECT_EQ(vb.line_count(), 0);
    EXPECT_TRUE(names_in(dir).empty());

    EXPECT_EQ(good_printout(path), kGoodText);
    EXPECT_EQ(names_in(dir).size(), 1u);
}

TEST(VbufferAbandon, FailureWhilePrintingAbortsJobAndKeepsEarlierFile) {
    TempDir dir;
    std::string path = dir.file("DOE JOHN ID1 ID2.txt");
    write_file(path, "earlier printout");
    RecordingPrinter& printer = install_recording_printer();
    // Matches the heading added below, which is compared as a whole text.
    printer.fail_on_text = "BOOM";
    Vbuffer& vb = vbuffer();
    vb.open("JOB", path.c_str());
    vb.add_heading(0, "BOOM");
    vb.add_text("text");
    vb.end_block();
    // Lines are only collected until close(), so that is where the printer fails. There is no
    // guard here: close() itself has to abort the job and discard the file.
    EXPECT_EQ(exception_message([&] { vb.close(); }), "Printer failure");
    EXPECT_EQ(printer.events.back(), "abort_printer");
    EXPECT_FALSE(vb.printer_open());
    EXPECT_FALSE(vb.file_open());
    // Texts still waiting to be printed must go too, or they would turn up in the next job.
    EXPECT_EQ(printer.pending_count(), 0);
    EXPECT_EQ(read_file(path), "earlier printout");
    EXPECT_EQ(names_in(dir).size(), 1u);

    // The failed printout left the heading style applied; the next one selects it again.
    // (The device keeps the proportional setting from job to job.)
    printer.events.clear();
    // fail_on_text is still set, but "GOOD" does not match it, so the same printer can finish this
    // job.
    EXPECT_EQ(good_printout(path, "JOB2"), kGoodText);
    // The page header is printed in 8 points, then the font returns to 12 and turns bold for the
    // heading; a style wrongly taken as still applied would leave out a set_font.
    std::vector<std::string> expected_start = {"open_printer JOB2", "set_font 8 0 1",
                                               "centered Page 1",   "set_font 12 0 1",
                                               "set_font 12 1 1",   "margins 0.75 0.75 0.5 0.75",
                                               "text GOOD"};
    // Stops the test if there are too few events, since the range built below would otherwise run
    // past the end.
    ASSERT_GE(printer.events.size(), expected_start.size());
    EXPECT_EQ(std::vector<std::string>(printer.events.begin(),
                                       printer.events.begin() + expected_start.size()),
              expected_start);
    EXPECT_EQ(printer.events.back(), "close_printer");
}

TEST(VbufferAbandon, DeviceThatCannotOpenLeavesNothingOpen) {
    TempDir dir;
    std::string path = dir.file("x.txt");
    Vbuffer& vb = vbuffer();
    // No guard is used in this test, so open() itself must clean up after a device that fails.
    EXPECT_EQ(exception_message([&] { vb.open("", dir.file("missing/x.txt").c_str()); }),
              dir.file("missing/x.txt") +
                  ": Failure opening text file for printing: No such file or directory");
    EXPECT_FALSE(vb.file_open());

    RecordingPrinter& printer = install_recording_printer();
    printer.fail_on_open = true;
    EXPECT_EQ(exception_message([&] { vb.open("JOB", path.c_str()); }), "No printer");
    EXPECT_FALSE(vb.file_open());
    EXPECT_FALSE(vb.printer_open());
    EXPECT_TRUE(names_in(dir).empty());  // the file opened first is gone again

    // The printer is still set to fail, but the empty job name means that it is not asked.
    EXPECT_EQ(good_printout(path), kGoodText);
}

}  // namespace
}  // namespace talvo
