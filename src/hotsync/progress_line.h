// The one updating line on a terminal that shows what the sync is doing, as the HotSync
// Manager's progress window did. Without a terminal it shows nothing.
#pragma once

#include <cstdio>
#include <string>

namespace talvo {

class ProgressLine {
  public:
    // Shows progress on out when out is a terminal, each text after label and ": " when
    // there is one (the handheld's user, when several syncs share the terminal).
    explicit ProgressLine(std::FILE* out, std::string label = std::string());
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Installs the line as the Sync Manager's progress hook until clear().
    void attach();
    // Replaces the line's text.
    void show(const char* text);
    // Removes the hook and the line.
    void clear();

  private:
    std::FILE* out_;
    bool terminal_;
    bool shown_ = false;
    std::string label_;
};

}  // namespace talvo
