/*
 * Checks the text-file print device, which measures in characters and writes its output under
 * another name until it is closed. Tests on the fixture start with a file already open in a fresh
 * directory, and finish() closes it and returns what was written. The plain tests make their own
 * device, because they are about calls without a file, openings that fail and writes that fail.
 * Failures are compared by their full text, so a change of wording in the device shows up here.
 */
#include "printout/text_file_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::exception_message;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Lists the top level only, in whatever order the directory gives; tests therefore compare names
// when one entry is expected and otherwise just the count.
std::vector<std::string> names_in(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The member order matters: path is built from dir, and device, declared last, is destroyed while
// the directory object still exists.
class TextFileDeviceTest : public testing::Test {
  protected:
    void SetUp() override { device.open_file(path.c_str()); }
    std::string finish() {
        // Closing comes first because the text is not at path before that.
        device.close_file();
        return read_file(path);
    }

    TempDir dir;
    std::string path = dir.file("DOE JOHN ID1 ID2.txt");
    TextFileDevice device;
};

TEST_F(TextFileDeviceTest, MarginsMoveCursorAtLineStartOnlyAndWriteNothing) {
    EXPECT_EQ(device.x(), 0);
    device.set_margins(4, 80);
    EXPECT_EQ(device.x(), 4);
    // Line start means the left margin, here column 4, not column 0.
    EXPECT_TRUE(device.at_line_start());
    EXPECT_EQ(device.line_width(), 76);
    device.print_text(std::string(53, 'x').c_str());
    // 4 blanks of indent and 53 characters bring the cursor to 57; a left margin of 0 leaves it
    // there, but a right margin of 50 lies behind it and forces a new line.
    EXPECT_EQ(device.x(), 57);
    device.set_margins(0, 80);  // mid-line: the cursor stays
    EXPECT_EQ(device.x(), 57);
    device.set_margins(0, 50);  // at or beyond right: the line ends
    EXPECT_EQ(device.x(), 0);
    EXPECT_EQ(finish(), "    " + std::string(53, 'x') + "\n");
}

TEST_F(TextFileDeviceTest, IndentIsWrittenAgainAfterAnEmptyText) {
    device.set_margins(4, 80);
    // The empty text writes the four blanks of indent yet leaves the device at line start, so
    // "Medical" gets them a second time: eight blanks in the file.
    device.print_text("");
    EXPECT_EQ(device.x(), 4);
    device.print_text("Medical");
    device.newline();
    device.set_margins(0, 80);
    device.print_text("Heading");
    EXPECT_EQ(finish(), "        Medical\nHeading");
}

TEST_F(TextFileDeviceTest, MarginChecks) {
    // Two checks whose messages differ in the first letter: the right margin must exceed the left,
    // and the left must lie within 0 to 120. The last call shows that 120 itself is accepted.
    EXPECT_EQ(assertion_message([&] { device.set_margins(5, 5); }), "Invalid margins");
    EXPECT_EQ(assertion_message([&] { device.set_margins(10, 4); }), "Invalid margins");
    EXPECT_EQ(assertion_message([&] { device.set_margins(-1, 80); }), "invalid margins");
    EXPECT_EQ(assertion_message([&] { device.set_margins(121, 200); }), "invalid margins");
    EXPECT_EQ(assertion_message([&] { device.set_margins(120, 200); }), "<no failure>");
    EXPECT_EQ(device.x(), 120);
}

TEST_F(TextFileDeviceTest, TracesMargins) {
    std::string trace = dir.file("trace.txt");
    trace_start(trace.c_str());
    device.set_margins(4, 80);
    // The trace is stopped before it is read, so the comparison sees the finished file.
    trace_stop();
    EXPECT_EQ(read_file(trace), "Setting textfile margins (characters) to 4, 80\n");
}

TEST_F(TextFileDeviceTest, MeasuresInCharacters) {
    EXPECT_EQ(device.text_extent("0123456789", 4), 4);
    // A count beyond the text is cut to its length, 10, and a width beyond it likewise.
    EXPECT_EQ(device.text_extent("0123456789", 20), 10);
    EXPECT_EQ(device.chars_that_fit("0123456789", 4), 4);
    EXPECT_EQ(device.chars_that_fit("0123456789", 20), 10);
    EXPECT_EQ(device.lines_left(), 60);
}

TEST_F(TextFileDeviceTest, PrintCenteredLeavesCursor) {
    device.print_centered("abcd");  // (80 - 4) / 2 blanks
    // Centring leaves the cursor at column 0 although 42 characters were written, so the newline
    // below ends the line right after "abcd".
    EXPECT_EQ(device.x(), 0);
    device.set_margins(0, 100);
    device.newline();
    device.print_centered("");  // 50 blanks would be above 40: none
    EXPECT_EQ(finish(), std::string(38, ' ') + "abcd\n");
}

TEST_F(TextFileDeviceTest, FileAppearsWhole) {
    // SetUp has already opened the device, so this puts a file at the final name while the new
    // printout is being written beside it; closing then replaces it.
    write_file(path, "earlier printout");
    device.print_text("new");
    EXPECT_EQ(read_file(path), "earlier printout");
    EXPECT_EQ(names_in(dir).size(), 2u);  // the earlier file and the unfinished one
    EXPECT_EQ(finish(), "new");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"DOE JOHN ID1 ID2.txt"});
}

TEST_F(TextFileDeviceTest, DiscardLeavesEarlierPrintoutAndNoOtherFile) {
    write_file(path, "earlier printout");
    // Discarding must remove the unfinished file as well as leave the earlier one alone, hence the
    // count of one name at the end.
    device.print_text("half");
    device.discard_file();
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(read_file(path), "earlier printout");
    EXPECT_EQ(names_in(dir).size(), 1u);
}

TEST(TextFileDevice, WritingWithoutFileFails) {
    TextFileDevice device;
    EXPECT_EQ(assertion_message([&] { device.print_text("x"); }), "Print file not open");
    EXPECT_EQ(assertion_message([&] { device.print_centered("x"); }), "Print file not open");
    EXPECT_EQ(assertion_message([&] { device.newline(); }), "Print file not open");
    // Closing is refused like writing: there must be an open file to finish.
    EXPECT_EQ(assertion_message([&] { device.close_file(); }), "Print file not open");
}

// The failure names the path and the reason around the fixed message; a path too long for
// the failure text keeps its start and its file name around "...", never the message.
TEST(TextFileDevice, OpeningInMissingDirectoryThrowsWithPathAndReason) {
    TempDir dir;
    const std::string message = ": Failure opening text file for printing: ";
    const std::string reason = "No such file or directory";
    // The parts are 200 and 128 characters long, each within the usual limit of 255 for one name,
    // so the missing directory is the reason reported and not a name that is too long.
    std::string deep =
        dir.file("missing/" + std::string(200, 'd') + "/" + std::string(120, 'f') + "_end.txt");
    struct Case {
        std::string path;
        std::string start;  // what the message starts with
        std::string end;    // and ends with
    };
    const Case cases[] = {
        {dir.file("missing/x.txt"), dir.file("missing/x.txt") + message + reason,
         dir.file("missing/x.txt") + message + reason},
        {deep, deep.substr(0, 20), "f_end.txt" + message + reason},
        {"", message.substr(2) + reason, message.substr(2) + reason},
    };
    // An empty path drops the leading ": " as well, so the message begins with the fixed text;
    // substr(2) in the last case stands for that.
    for (const Case& c : cases) {
        TextFileDevice device;
        // Caught by hand because the code is checked along with the message.
        try {
            device.open_file(c.path.c_str());
            ADD_FAILURE() << "no exception";
        } catch (const Anexception& e) {
            std::string text = e.message;
            EXPECT_EQ(e.code, EXC_text_file_open);
            EXPECT_EQ(text.substr(0, c.start.size()), c.start) << text;
            // Stops the test before the subtraction below could wrap around on a text shorter than
            // the expected end.
            ASSERT_GE(text.size(), c.end.size());
            EXPECT_EQ(text.substr(text.size() - c.end.size()), c.end) << text;
            EXPECT_LE(text.size(), 255u);
            // The limit of 200 lies between the short cases and the deep path, which has at least
            // 8 + 200 + 1 + 128 = 337 characters.
            EXPECT_EQ(text.find("...") != std::string::npos, c.path.size() > 200) << text;
        }
        EXPECT_FALSE(device.is_open());
    }
}

// A directory at the name is refused at once; one made there while the printout is written
// makes the rename fail, and nothing is left beside it.
TEST(TextFileDevice, ADirectoryAtTheNameIsRefusedAndAFailedRenameIsReported) {
    TempDir dir;
    std::string path = dir.file("taken.txt");
    std::filesystem::create_directories(path + "/inside");
    {
        TextFileDevice device;
        std::string text = exception_message([&] { device.open_file(path.c_str()); });
        EXPECT_EQ(text, path + ": Failure opening text file for printing: Is a directory");
        EXPECT_FALSE(device.is_open());
    }
    // With the directory gone the name is free again, so the second opening succeeds and the
    // trouble can arise at closing instead.
    std::filesystem::remove_all(path);
    TextFileDevice device;
    device.open_file(path.c_str());
    std::filesystem::create_directories(path + "/inside");  // a directory takes the name
    device.print_text("chart");
    EXPECT_EQ(exception_message([&] { device.close_file(); }),
              "Failure writing text file for printing: " + path + ": Is a directory");
    // The one name left is the directory itself; the unfinished file was removed when the rename
    // failed.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"taken.txt"});
}

// A write that fails says which printout and why, after the fixed text: here a full device,
// written in place.
TEST(TextFileDeviceFailure, AFailedWriteNamesThePrintoutAndTheReason) {
    // /dev/full is a Linux device on which writing fails for lack of space; elsewhere the test is
    // skipped.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    TextFileDevice device;
    device.open_file("/dev/full");
    // Neither this call nor newline() may throw, as nothing would catch it: the failure has to
    // wait for close_file.
    device.print_text(std::string(70000, 'x').c_str());
    device.newline();
    EXPECT_EQ(exception_message([&] { device.close_file(); }),
              "Failure writing text file for printing: /dev/full: No space left on device");
    // A failed closing still ends the printout, so the device does not remain open.
    EXPECT_FALSE(device.is_open());
}

}  // namespace
}  // namespace talvo
