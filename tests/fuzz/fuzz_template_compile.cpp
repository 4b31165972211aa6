// Fuzzes the template compiler: any bytes are written to a template file and compiled. A
// template may be refused (an exception or a failed check, each with its message), but no
// input may read or write outside memory, hang, or leave the scrambled-reading state on for
// the next compile. A template that compiles is written out as talvo compile --json writes
// it, which must hold valid UTF-8 whatever bytes the template's texts hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "support/failure.h"
#include "support/scramble.h"
#include "templates/appdefinition.h"
#include "tools/talvo/template_json.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    talvo::fuzzing::install_silent_message_box();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = talvo::fuzzing::write_input_file(data, size);

    try {
        auto app = std::make_unique<talvo::Anappdefinition>();
        app->build(path.c_str());
        std::string text = talvo::tools::template_json(*app).dump(2);
        if (text.empty()) {
            std::abort();
        }
    } catch (const talvo::Anexception&) {
    } catch (const talvo::Anassertion_failure&) {
    }
    // Every pass ends scrambled reading, whether it succeeded or failed.
    if (talvo::scramble_state().on || talvo::scramble_state().file != nullptr) {
        std::abort();
    }
    return 0;
}
