// Building small templates for the compiler's tests: a valid prelude (time stamp, one chief
// complaint, the age settings), sections and field blocks, and compiling text from a file in
// a temporary directory.
#pragma once

#include <memory>
#include <string>

#include "common/test_support.h"
#include "templates/appdefinition.h"

namespace talvo::testing_support {

inline constexpr const char* kAgeSettings =
    "AGE RANGE INFANT MAX MONTHS = 23\n"
    "AGE RANGE CHILD MIN YEARS = 2\n"
    "AGE RANGE CHILD MAX YEARS = 12\n"
    "AGE RANGE ADULT MIN YEARS = 13\n";

// Time stamp, one category with one chief complaint, the age settings, then body.
inline std::string with_prelude(const std::string& body) {
    return std::string(
               "VKTIMESTAMP = 931234567\nBEGIN CCCAT = Head\nBEGIN CC = Headache\n"
               "END CCDEFS\n") +
           kAgeSettings + body;
}

// One field block.
inline std::string field(const std::string& lines) {
    return "BEGIN FIELD\n" + lines + "END FIELD\n";
}

// One section "S" with one subsection "T" holding the text.
inline std::string one_subsection(const std::string& fields) {
    return "BEGIN SECTION = S\nBEGIN SUBSECTION = T\n" + fields + "END SUBSECTION\nEND SECTION\n";
}

// A whole template of one subsection holding the field blocks.
inline std::string template_of_fields(const std::string& fields) {
    return with_prelude(one_subsection(fields));
}

// Compiles text written to a file of the temporary directory; failures propagate.
inline std::unique_ptr<Anappdefinition> compile_text(const TempDir& dir, const std::string& text,
                                                     const std::string& name = "t.txt") {
    std::string path = dir.file(name);
    write_file(path, text);
    auto app = std::make_unique<Anappdefinition>();
    app->build(path.c_str());
    return app;
}

// The assertion message with which text fails to compile, or "<no failure>".
inline std::string compile_failure(const std::string& text) {
    TempDir dir;
    return assertion_message([&] { compile_text(dir, text); });
}

}  // namespace talvo::testing_support
