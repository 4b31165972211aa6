// What the fuzz targets share: a message box that answers at once without showing anything,
// and one scratch file per run into which each input is written.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/message_box.h"

namespace talvo::fuzzing {

// Answers every alert at once (the first assertion failure of a process raises one).
class SilentMessageBox : public MessageBoxUi {
  public:
    MessageBoxAnswer show(const char*, const char*, MessageBoxStyle style) override {
        return is_question(style) ? MessageBoxAnswer::no : MessageBoxAnswer::ok;
    }
};

inline void install_silent_message_box() {
    install_message_box_ui(std::make_unique<SilentMessageBox>());
}

// Writes the input to this run's scratch file (made once under /tmp) and returns its path.
inline const std::string& write_input_file(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        std::string pattern = "/tmp/talvo-fuzz-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        return pattern;
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size)) {
        std::abort();
    }
    std::fclose(file);
    return path;
}

}  // namespace talvo::fuzzing
