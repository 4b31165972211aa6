/*
 * Redraws one terminal line in place each time the Sync Manager reports progress through a plain
 * function hook. attach() hands the hook this object's address, so the object must outlive the
 * hook; clear(), which the destructor also runs, takes it away.
 */
#include "hotsync/progress_line.h"

#include <unistd.h>

#include "base/terminal_text.h"
#include "handheld/sync_manager.h"

namespace talvo {
namespace {

void on_progress(const char* text, void* context) {
    static_cast<ProgressLine*>(context)->show(text);
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, std::string label)
    : out_(out), terminal_(isatty(fileno(out)) != 0), label_(std::move(label)) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::attach() {
    if (terminal_) {
        TalvoSyncSetProgress(on_progress, this);
    }
}

void ProgressLine::show(const char* text) {
    if (!terminal_ || text == nullptr) {
        return;
    }
    // Back to the start of the line, the text, then erase what an older, longer text left.
    std::string shown = label_.empty() ? std::string(text) : label_ + ": " + text;
    // The cut at 78 bytes is made after escaping, so it counts what is really sent. A text that
    // wrapped would leave its first row behind, since the carriage return only reaches the start
    // of the current row.
    std::fprintf(out_, "\r%.*s\033[K", 78, escape_for_terminal(shown).c_str());
    std::fflush(out_);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!terminal_) {
        return;
    }
    TalvoSyncSetProgress(nullptr, nullptr);
    if (shown_) {
        std::fprintf(out_, "\r\033[K");
        std::fflush(out_);
        shown_ = false;
    }
}

}  // namespace talvo
