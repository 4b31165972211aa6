// Fuzzes the template compiler: any bytes are written to a template file and compiled. A
// template may be refused (an exception or a failed check, each with its message), but no
// input may read or write outside memory, hang, or leave the scrambled-reading state on for
// the next compile.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/message_box.h"
#include "support/failure.h"
#include "support/scramble.h"
#include "templates/appdefinition.h"

namespace {

// Answers every alert at once without showing it.
class SilentMessageBox : public talvo::MessageBoxUi {
  public:
    talvo::MessageBoxAnswer show(const char*, const char*, talvo::MessageBoxStyle style) override {
        return style == talvo::MessageBoxStyle::yesno_question ? talvo::MessageBoxAnswer::no
                                                               : talvo::MessageBoxAnswer::ok;
    }
};

// One template file for the whole run, rewritten for every input.
const std::string& template_path() {
    static const std::string path = [] {
        std::string pattern = "/tmp/talvo-fuzz-template-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        return pattern;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        talvo::install_message_box_ui(std::make_unique<SilentMessageBox>());
        return true;
    }();
    (void)installed;

    const std::string& path = template_path();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);

    try {
        auto app = std::make_unique<talvo::Anappdefinition>();
        app->build(path.c_str());
    } catch (const talvo::Anexception&) {
    } catch (const talvo::Anassertion_failure&) {
    }
    // Every pass ends scrambled reading, whether it succeeded or failed.
    if (talvo::scramble_state().on || talvo::scramble_state().file != nullptr) {
        std::abort();
    }
    return 0;
}
