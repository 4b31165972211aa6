// The terminal and non-interactive message boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/message_box.h"

namespace talvo {
namespace {

// A temporary stdio stream holding input, or collecting output.
struct MemoryStream {
    // The rewind puts the position at the start, so a reader gets the input from its first
    // character. C also requires a repositioning between writing and reading on the same stream.
    explicit MemoryStream(const std::string& input = "") : file(std::tmpfile()) {
        std::fputs(input.c_str(), file);
        std::rewind(file);
    }
    // Closing a tmpfile stream also deletes its file. A box made on this stream must not be used
    // afterwards.
    ~MemoryStream() { std::fclose(file); }
    // A copy would share the FILE pointer and close it a second time.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    // Returns everything written so far, read from the beginning, and leaves the position at the
    // end.
    std::string text() {
        std::fflush(file);
        std::rewind(file);
        std::string all;
        // An int, because EOF has to stay distinct from every byte value.
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
            all.push_back(static_cast<char>(c));
        }
        return all;
    }
    std::FILE* file;
};

TEST(NonInteractiveMessageBox, EchoesTextsAndAnswersFromTheQueueThenNo) {
    MemoryStream echo;
    // Answers are trimmed and their case ignored, so " Yes " counts as yes. The first box below
    // has only an OK button and takes nothing from the queue; if it did, q1 would get "no". q1 to
    // q3 use up the three answers and q4 falls back to no.
    auto box = make_noninteractive_message_box(" Yes ,no,yes", echo.file);
    EXPECT_EQ(box->show("TALVO", "Saved", MessageBoxStyle::ok_exclamation), MessageBoxAnswer::ok);
    EXPECT_EQ(box->show("TALVO", "q1", MessageBoxStyle::yesno_question), MessageBoxAnswer::yes);
    EXPECT_EQ(box->show("TALVO", "q2", MessageBoxStyle::yesno_question), MessageBoxAnswer::no);
    EXPECT_EQ(box->show("TALVO", "q3", MessageBoxStyle::yesno_question), MessageBoxAnswer::yes);
    EXPECT_EQ(box->show("TALVO", "q4", MessageBoxStyle::yesno_question), MessageBoxAnswer::no);
    // Questions are echoed with the answer given, in its plain form rather than as typed in the
    // queue; the OK box gets no brackets.
    EXPECT_EQ(echo.text(),
              "TALVO: Saved\nTALVO: q1 [yes]\nTALVO: q2 [no]\nTALVO: q3 [yes]\nTALVO: q4 [no]\n");

    MemoryStream quiet;
    // A null list and an empty one both mean that no answers are queued.
    auto none = make_noninteractive_message_box(nullptr, quiet.file);
    EXPECT_EQ(none->show("TALVO", "q", MessageBoxStyle::yesno_question), MessageBoxAnswer::no);
    auto empty = make_noninteractive_message_box("", quiet.file);
    EXPECT_EQ(empty->show("TALVO", "q", MessageBoxStyle::yesno_question), MessageBoxAnswer::no);
}

TEST(TerminalMessageBox, OnlyYesAnswersYes) {
    struct Case {
        std::string typed;
        MessageBoxAnswer expected;
    };
    // Blanks around the answer and its case do not matter, but the word must be y or yes: "yeah"
    // and a bare Enter both count as no.
    const Case cases[] = {
        {"y\n", MessageBoxAnswer::yes},     {"YES\n", MessageBoxAnswer::yes},
        {" yes \n", MessageBoxAnswer::yes}, {"n\n", MessageBoxAnswer::no},
        {"\n", MessageBoxAnswer::no},       {"yeah\n", MessageBoxAnswer::no},
    };
    for (const Case& c : cases) {
        MemoryStream in(c.typed);
        MemoryStream out;
        auto box = make_terminal_message_box(in.file, out.file);
        EXPECT_EQ(box->show("TALVO", "Download?", MessageBoxStyle::yesno_question), c.expected)
            << c.typed;
        EXPECT_EQ(out.text(), "TALVO: Download? [y/N] ");
    }
    MemoryStream closed("x");
    // Takes the only character, so the box's first read meets the end of the input. A question is
    // then answered no, and a note still returns ok.
    std::fgetc(closed.file);  // at end of input
    MemoryStream out;
    auto box = make_terminal_message_box(closed.file, out.file);
    EXPECT_EQ(box->show("TALVO", "q", MessageBoxStyle::yesno_question), MessageBoxAnswer::no);
    EXPECT_EQ(box->show("TALVO", "note", MessageBoxStyle::ok_exclamation), MessageBoxAnswer::ok);
}

}  // namespace
}  // namespace talvo
