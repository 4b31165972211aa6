// The message-box layer: the one place where the system shows a modal message and waits
// for the user's answer. Alerts (support/alert.h) go through whichever implementation is
// installed: the configuration program installs a Qt dialog, tests a scripted one; by
// default a terminal prompt is used when standard input is a terminal, otherwise a
// non-interactive box that echoes the text to standard error and takes its answers from
// the environment variable TALVO_ANSWERS.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

namespace talvo {

// The two box styles the system uses, with their Win32 values.
enum class MessageBoxStyle : unsigned {
    ok_exclamation = 0x30,  // MB_OK | MB_ICONEXCLAMATION
    yesno_question = 0x24,  // MB_YESNO | MB_ICONQUESTION
    // The same with No as the default answer (MB_DEFBUTTON2), for questions whose Yes
    // cannot be undone, such as deleting a file.
    yesno_question_no_default = 0x124,
};

// Whether a box of style asks a yes/no question.
inline bool is_question(MessageBoxStyle style) {
    return style != MessageBoxStyle::ok_exclamation;
}

// The answers, with their Win32 values.
enum class MessageBoxAnswer : int { ok = 1, yes = 6, no = 7 };

class MessageBoxUi {
  public:
    virtual ~MessageBoxUi() = default;
    // Shows text under caption and returns the user's answer. A notice answers ok; a
    // question answers yes only when the user chose Yes.
    virtual MessageBoxAnswer show(const char* caption, const char* text, MessageBoxStyle style) = 0;
};

// The implementation in use. Chosen on first use when none was installed.
MessageBoxUi& message_box_ui();
// Installs ui for the rest of the process; nullptr goes back to the default choice.
void install_message_box_ui(std::unique_ptr<MessageBoxUi> ui);

// Prompts on out and reads the answer from in ("y"/"yes" answers Yes; anything else,
// or end of input, No).
std::unique_ptr<MessageBoxUi> make_terminal_message_box(std::FILE* in, std::FILE* out);

// Echoes every text to echo and answers questions from answers, a comma-separated queue
// of "yes"/"no" consumed one per question; an empty queue answers No.
std::unique_ptr<MessageBoxUi> make_noninteractive_message_box(const char* answers, std::FILE* echo);

}  // namespace talvo
