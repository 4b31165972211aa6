/*
 * Runs a whole chart from template text to printed text in one call. Each call has its own
 * temporary directory, template and record, so calls share nothing. The subsection's words are cut
 * from that printout, and its wraps can be joined again for long texts.
 */
#include "narration_test_support.h"

namespace talvo::testing_support {

std::string printout_of(const std::vector<std::string>& fields, const FieldValues& values,
                        const std::function<void(Anappdefinition&)>& adjust) {
    TempDir dir;
    auto app = compile_template_text(dir, one_subsection_template(fields));
    if (adjust) {
        // Runs before the record is made, so both the record's shaping and the printing see the
        // changed template.
        adjust(*app);
    }
    PatientSample sample;
    sample.chief_complaint = 1;
    Arecord rec;
    make_chart_record(sample, *app, values, rec);
    return print_to_text(dir, rec, *app);
}

Arecord& field_record_of(Anappdefinition& app, std::int32_t number) {
    // at() throws for a number outside the table.
    return *reinterpret_cast<Arecord*>(
        app.arrFieldRecords.at(static_cast<std::size_t>(number))->image.get());
}

std::string said(const std::vector<std::string>& fields, const FieldValues& values) {
    return subsection_text(printout_of(fields, values));
}

std::string unwrapped(std::string text) {
    const std::string wrap = "\n    ";
    std::string joined;
    std::size_t from = 0;
    for (std::size_t at = text.find(wrap); at != std::string::npos; at = text.find(wrap, from)) {
        joined.append(text, from, at - from);
        joined.push_back(' ');
        // Skips the newline and the indent, already replaced by the blank.
        from = at + wrap.size();
    }
    joined.append(text, from, std::string::npos);
    return joined;
}

}  // namespace talvo::testing_support
