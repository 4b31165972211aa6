// Failure reporting, the trace log and alerts.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "support/alert.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::exception_message;
using testing_support::read_file;
using testing_support::scripted_box;
using testing_support::TempDir;
using testing_support::write_file;

TEST(TraceLog, StartEmptiesTheFileAndLinesAreAppendedInOrder) {
    TempDir dir;
    std::string path = dir.file("trace.txt");
    // Old content is put in the file first, so that the empty read below proves trace_start
    // truncates and does not merely open.
    write_file(path, "left over from last time\n");
    trace_start(path.c_str());
    EXPECT_EQ(read_file(path), "");
    trace_line("first");
    trace_label_int("count: ", -7);
    trace_label_text("Archiving file ", "x.txt");
    // trace_printf writes just what its format gives, while the line and label calls each add a
    // line feed.
    trace_printf("no newline");
    EXPECT_EQ(read_file(path), "first\ncount: -7\nArchiving file x.txt\nno newline");
}

TEST(TraceLog, EachLineReopensTheFileSoADeletedFileIsMadeAgain) {
    TempDir dir;
    std::string path = dir.file("trace.txt");
    trace_start(path.c_str());
    trace_line("one");
    // If the trace kept its file open, the second line would go to the removed file and nothing
    // would exist under this path.
    std::remove(path.c_str());
    trace_line("two");
    EXPECT_EQ(read_file(path), "two\n");
}

TEST(TraceLog, OffOrUnopenableTraceDropsLinesQuietly) {
    TempDir dir;
    std::string path = dir.file("trace.txt");
    // This needs tracing to be off when the test begins, so trace state must not carry over from
    // an earlier test.
    trace_line("before start");  // trace is off
    trace_start("");
    trace_line("empty name");  // no file is created
    // The parent directories do not exist, so each attempt to open the file fails. Tracing must
    // not turn that into a failure of the caller.
    trace_start(dir.file("missing/dir/trace.txt").c_str());
    trace_line("unopenable");
    trace_start(path.c_str());
    // Stopping turns tracing off but keeps the file name, which is checked at the end. The name
    // alone therefore does not tell whether tracing is on.
    trace_stop();
    trace_line("after stop");
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(trace_state().file_name, path);
}

TEST(TraceLog, FormattedTextIsCutToTheBufferKeepingItsLineEndAndNotUsedAsAFormatAgain) {
    TempDir dir;
    std::string path = dir.file("trace.txt");
    trace_start(path.c_str());
    // Of 400 characters 254 are kept, because the line feed takes one more place and the text must
    // end up at 255 characters.
    trace_line(std::string(400, 'x').c_str());
    // A line is data, even with percent signs in it. Passed on as a format, its %s would read an
    // argument that is not there and %n would try to write through one.
    trace_line("100% %s %n");
    std::string text = read_file(path);
    // The cut line keeps its line end.
    EXPECT_EQ(text, std::string(254, 'x') + "\n100% %s %n\n");
}

TEST(Alerts, NoticesAndQuestionsAreShownCaptionedAndTraced) {
    TempDir dir;
    std::string path = dir.file("trace.txt");
    trace_start(path.c_str());
    // The scripted answers are used up in order by the yes/no questions; plain alerts take none.
    scripted_box().answers = {true, false};
    alert("%s - Use Brenmoor config program", "TALVO");
    alert_label_int("sizeof Arecord = ", 15142);
    EXPECT_TRUE(alert_yesorno("Download %d records?", 3));
    EXPECT_FALSE(alert_yesorno_text("Really?"));
    // Both answers are used by now, and the box then answers No.
    EXPECT_FALSE(alert_yesorno_text("Queue is empty now"));

    const auto& shown = scripted_box().shown;
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].caption, "TALVO");
    EXPECT_EQ(shown[0].text, "TALVO - Use Brenmoor config program");
    EXPECT_EQ(shown[0].style, MessageBoxStyle::ok_exclamation);
    EXPECT_EQ(shown[1].text, "sizeof Arecord = 15142");
    EXPECT_EQ(shown[2].style, MessageBoxStyle::yesno_question);
    // The casts pin the numbers behind the styles, which a comparison of enumerators would not
    // notice changing.
    EXPECT_EQ(static_cast<unsigned>(shown[2].style), 0x24u);
    EXPECT_EQ(static_cast<unsigned>(shown[0].style), 0x30u);
    // A question is traced together with its response, so its line can be written only after the
    // box has been answered.
    EXPECT_EQ(read_file(path),
              "alert: TALVO - Use Brenmoor config program\n"
              "alert: sizeof Arecord = 15142\n"
              "alert yesorno: Download 3 records?, response: Yes\n"
              "alert yesorno: Really?, response: No\n"
              "alert yesorno: Queue is empty now, response: No\n");
}

TEST(Exceptions, CheckExceptionThrowsCodeAndMessageAndTracesIt) {
    TempDir dir;
    std::string path = dir.file("trace.txt");
    trace_start(path.c_str());
    // Holding conditions must leave no trace, whatever the code, including code 0 in the formatted
    // form.
    check_exception(true, 1, "not thrown");
    check_exception_format(true, 0, "not %s", "formatted");
    EXPECT_EQ(read_file(path), "");
    try {
        check_exception(false, EXC_template_open, "Failure opening template file");
        FAIL() << "no exception";
    } catch (const Anexception& e) {
        EXPECT_EQ(e.code, 1);
        EXPECT_STREQ(e.message, "Failure opening template file");
        // This compares addresses, not text: the exception points into the shared failure buffer
        // and owns no copy. A handler that needs the message after another failure may have
        // occurred must copy it first.
        EXPECT_EQ(e.message, failure_state().failure_text);
    }
    EXPECT_EQ(exception_message([] {
                  check_exception_format(false, 2, "Couldn't initialize printer %s", "PDF");
              }),
              "Couldn't initialize printer PDF");
    EXPECT_EQ(read_file(path),
              "Exception: Failure opening template file\n"
              "Exception: Couldn't initialize printer PDF\n");
    // Exceptions are traced but show no box, unlike the first assertion failure.
    EXPECT_TRUE(scripted_box().shown.empty());
}

TEST(Assertions, HoldingConditionsReturnFalseAndReportNothing) {
    // The result is false when the condition holds, so it says whether the check failed and not
    // whether it passed.
    EXPECT_FALSE(check_assertion(true, "x"));
    EXPECT_FALSE(check_assertion_format(true, "x %d", 1));
    check_assertion_void(true, "x");
    EXPECT_FALSE(failure_state().failure_reported);
    EXPECT_TRUE(scripted_box().shown.empty());
}

TEST(Assertions, OnlyTheFirstFailureInAProcessIsTracedAndShown) {
    TempDir dir;
    std::string path = dir.file("trace.txt");
    trace_start(path.c_str());
    EXPECT_EQ(assertion_message([] { check_assertion(false, "Invalid int16 number"); }),
              "Invalid int16 number");
    // The second failure still throws with its own text; just the box and the trace are left out.
    // The flag failure_reported decides this, so a test that expects a box needs it cleared
    // beforehand.
    EXPECT_EQ(assertion_message([] { check_assertion_format(false, "bad %s", "second"); }),
              "bad second");
    EXPECT_TRUE(failure_state().failure_reported);
    ASSERT_EQ(scripted_box().shown.size(), 1u);
    EXPECT_EQ(scripted_box().shown[0].text, "Failure: Invalid int16 number");
    // One failure gives two lines: the message is traced first, then the alert traces the text it
    // shows.
    EXPECT_EQ(read_file(path), "Invalid int16 number\nalert: Failure: Invalid int16 number\n");
}

TEST(Assertions, LongMessagesAreCutTo255CharactersInTheSharedBuffer) {
    std::string long_message(300, 'm');
    // Index 254 is the last of the 255 characters kept. The distinct letter there makes a cut one
    // place too early or too late show up in the comparison.
    long_message[254] = 'E';
    std::string caught = assertion_message([&] { report_assertion_failure(long_message.c_str()); });
    EXPECT_EQ(caught, long_message.substr(0, 255));
    EXPECT_EQ(failure_state().failure_text[255], '\0');
    // The prefix "Failure: " takes 9 of the 255 characters, so the box shows 246 of the message.
    // The thrown text has no prefix and keeps all 255.
    EXPECT_EQ(scripted_box().shown[0].text.size(),
              255u);  // "Failure: " + message, cut to the buffer
    EXPECT_EQ(exception_message([&] { check_exception(false, 0, long_message.c_str()); }),
              long_message.substr(0, 255));
    // The two arguments would give 600 characters; the formatted form is held to the same limit.
    std::string formatted = assertion_message(
        [&] { check_assertion_format(false, "%s%s", long_message.c_str(), long_message.c_str()); });
    EXPECT_EQ(formatted.size(), 255u);
}

TEST(Assertions, RethrowingTheStoredMessageKeepsIt) {
    std::string first = assertion_message([] { check_assertion(false, "String failure."); });
    // Here the message to store already lies in the buffer it is stored in. Clearing the buffer
    // before copying would lose the text.
    std::string again =
        assertion_message([] { report_assertion_failure(failure_state().failure_text); });
    EXPECT_EQ(first, "String failure.");
    EXPECT_EQ(again, "String failure.");
}

}  // namespace
}  // namespace talvo
