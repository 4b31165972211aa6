/*
 * Shows notices and yes/no questions through one process-wide MessageBoxUi, which message_box_ui()
 * creates on demand and install_message_box_ui() replaces. The terminal version reads a line for
 * its answer, while the non-interactive one takes prepared answers from a queue. Both return No
 * unless they get a clear yes.
 */
#include "platform/message_box.h"

#include "base/text.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace talvo {
namespace {

// An empty pointer means that no choice has been made. Being a local static, it is built on first
// call, whatever the order of other static initialisation.
std::unique_ptr<MessageBoxUi>& installed_ui() {
    static std::unique_ptr<MessageBoxUi> ui;
    return ui;
}

std::string lower_trimmed(std::string_view raw) {
    std::string text(trim(raw));
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

class TerminalMessageBox final : public MessageBoxUi {
  public:
    TerminalMessageBox(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}

    MessageBoxAnswer show(const char* caption, const char* text, MessageBoxStyle style) override {
        if (is_question(style)) {
            std::fprintf(out_, "%s: %s [y/N] ", caption, text);
            std::fflush(out_);
            char line[64];
            // End of input counts as No; the newline ends the prompt line that the user left open.
            if (std::fgets(line, sizeof line, in_) == nullptr) {
                std::fputc('\n', out_);
                return MessageBoxAnswer::no;
            }
            std::string answer = lower_trimmed(line);
            return answer == "y" || answer == "yes" ? MessageBoxAnswer::yes : MessageBoxAnswer::no;
        }
        std::fprintf(out_, "%s: %s\n", caption, text);
        std::fflush(out_);
        return MessageBoxAnswer::ok;
    }

  private:
    std::FILE* in_;
    std::FILE* out_;
};

class NonInteractiveMessageBox final : public MessageBoxUi {
  public:
    NonInteractiveMessageBox(const char* answers, std::FILE* echo) : echo_(echo) {
        std::string all = answers ? answers : "";
        std::size_t start = 0;
        // The bound is <= so that a trailing comma yields a last empty entry: "yes," queues "yes"
        // and "". A null or empty list queues nothing.
        while (start <= all.size() && !all.empty()) {
            std::size_t comma = all.find(',', start);
            std::size_t stop = comma == std::string::npos ? all.size() : comma;
            answers_.push_back(lower_trimmed(all.substr(start, stop - start)));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }

    MessageBoxAnswer show(const char* caption, const char* text, MessageBoxStyle style) override {
        // Notices leave the queue alone, so prepared answers line up with questions only.
        if (!is_question(style)) {
            std::fprintf(echo_, "%s: %s\n", caption, text);
            return MessageBoxAnswer::ok;
        }
        MessageBoxAnswer answer = MessageBoxAnswer::no;
        if (!answers_.empty()) {
            // The match is on "yes" exactly: "y", accepted at the terminal, is No here, and an
            // empty entry uses up its turn as No.
            answer = answers_.front() == "yes" ? MessageBoxAnswer::yes : MessageBoxAnswer::no;
            answers_.pop_front();
        }
        std::fprintf(echo_, "%s: %s [%s]\n", caption, text,
                     answer == MessageBoxAnswer::yes ? "yes" : "no");
        return answer;
    }

  private:
    std::FILE* echo_;
    std::deque<std::string> answers_;
};

}  // namespace

std::unique_ptr<MessageBoxUi> make_terminal_message_box(std::FILE* in, std::FILE* out) {
    return std::make_unique<TerminalMessageBox>(in, out);
}

std::unique_ptr<MessageBoxUi> make_noninteractive_message_box(const char* answers,
                                                              std::FILE* echo) {
    return std::make_unique<NonInteractiveMessageBox>(answers, echo);
}

MessageBoxUi& message_box_ui() {
    std::unique_ptr<MessageBoxUi>& ui = installed_ui();
    if (!ui) {
        // The choice is made once and kept until another is installed, so later changes to
        // TALVO_ANSWERS have no effect on the existing box.
        if (isatty(STDIN_FILENO)) {
            ui = make_terminal_message_box(stdin, stderr);
        } else {
            ui = make_noninteractive_message_box(std::getenv("TALVO_ANSWERS"), stderr);
        }
    }
    return *ui;
}

void install_message_box_ui(std::unique_ptr<MessageBoxUi> ui) {
    // The former box is destroyed here, so references obtained earlier from message_box_ui() must
    // not be used afterwards. After a nullptr, the next call to it chooses afresh.
    installed_ui() = std::move(ui);
}

}  // namespace talvo
