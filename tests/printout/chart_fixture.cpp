/*
 * Builds the inputs for printout tests and cuts the narrated part out of the result. Template text
 * is assembled from string pieces, written to a file and compiled into an application definition.
 * A patient sample and field values are copied into a chart description, which is then turned into
 * a record shaped for that same definition. Record and definition are printed together to a text
 * file, and the subsection's words are found by the fixed heading and trailer around them.
 */
#include "chart_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "handheld/chart_description.h"
#include "printout/print_patient_record.h"

namespace talvo::testing_support {

std::string template_preamble() {
    return "VKTIMESTAMP = 931234567\n"
           "BEGIN CCCAT = Head\n"
           "BEGIN CC = Headache\n"
           "BEGIN CC = Migraine\n"
           "BEGIN CCCAT = Chest\n"
           "BEGIN CC = Chest pain\n"
           "END CCDEFS\n"
           "AGE RANGE INFANT MAX MONTHS = 23\n"
           "AGE RANGE CHILD MIN YEARS = 2\n"
           "AGE RANGE CHILD MAX YEARS = 12\n"
           "AGE RANGE ADULT MIN YEARS = 13\n";
}

std::string field_block(const std::string& lines) {
    return "BEGIN FIELD\n" + lines + "END FIELD\n";
}

// Values are later matched to fields by number, and the first entry of fields is number 1, so the
// order of this vector matters.
std::string one_subsection_template(const std::vector<std::string>& fields) {
    std::string text =
        template_preamble() + "BEGIN SECTION = HISTORY\nBEGIN SUBSECTION = General\n";
    for (const std::string& field : fields) {
        text += field_block(field);
    }
    return text + "END SUBSECTION\nEND SECTION\n";
}

std::unique_ptr<Anappdefinition> compile_template_text(const TempDir& dir,
                                                       const std::string& text) {
    // The file name is fixed, so a second compile in the same directory replaces the first
    // template's text.
    std::string path = dir.file("template.txt");
    write_file(path, text);
    auto app = std::make_unique<Anappdefinition>();
    app->build(path.c_str());
    return app;
}

void make_chart_record(const PatientSample& sample, const Anappdefinition& app,
                       const FieldValues& values, Arecord& rec) {
    ChartDescription chart;
    chart.name.text = sample.name;
    chart.id1.text = sample.id1;
    chart.id2.text = sample.id2;
    chart.age.text = sample.age;
    // Months win when both flags are set, because the description holds a single unit.
    chart.age_unit = sample.months ? ChartAgeUnit::months
                     : sample.days ? ChartAgeUnit::days
                                   : ChartAgeUnit::years;
    chart.male = sample.male;
    chart.chief_complaint = sample.chief_complaint;
    chart.format_version = sample.format_version;
    chart.old_layout = sample.layout_version == kOldLayoutVersion;
    // The old layout leaves these four members at their defaults, even when the sample sets them.
    if (!chart.old_layout) {
        chart.mrn.text = sample.mrn;
        chart.first_field_bit = sample.first_bit;
        chart.first_field_string = sample.first_string;
        chart.third_layout_value = sample.third_value;
    }
    chart.has_template_timestamp = true;
    chart.template_timestamp = sample.timestamp;
    for (const auto& [k, text] : sample.notes) {
        ChartNote note;
        note.number = k;
        note.text.text = text;
        chart.notes.push_back(note);
    }
    for (std::int32_t k : sample.note_space) {
        // Looking the number up first keeps one entry per note: a note with text that also asks
        // for space gets the flag on its existing entry, and only an unknown number adds an empty
        // note.
        auto it = std::find_if(chart.notes.begin(), chart.notes.end(),
                               [k](const ChartNote& note) { return note.number == k; });
        if (it == chart.notes.end()) {
            it = chart.notes.insert(chart.notes.end(), ChartNote{});
            it->number = k;
        }
        it->space_requested = true;
    }
    for (const auto& [number, field_values] : values) {
        chart.fields.push_back(ChartFieldValues{0, number, field_values});
    }
    if (Status made = make_chart_record(chart, app, rec); !made) {
        throw std::invalid_argument("chart fixture: " + made.message());
    }
    // A handheld never marks both age units; the printout's rule for it is still tested.
    if (sample.months && sample.days) {
        // Has to follow the call above, which fills rec from a description that could carry months
        // only.
        rec.set_bit(kAgeInDaysBit, 1);
    }
}

std::string print_to_text(const TempDir& dir, const Arecord& rec, const Anappdefinition& app) {
    std::string path = dir.file("printout.txt");
    print_patient_record_to(rec, app, path.c_str(), false);
    return read_file(path);
}

std::string subsection_text(const std::string& printout) {
    const std::string heading = "HISTORY - General\n-----------------\n";
    const std::string trailer = "\n    \n    Reviewed and approved by:";
    std::size_t start = printout.find(heading);
    if (start == std::string::npos) {
        return "";
    }
    start += heading.size();
    std::size_t end = printout.find(trailer, start);
    if (end == std::string::npos) {
        // Without the signature trailer the rest of the printout is returned as it stands, indent
        // included.
        return printout.substr(start);
    }
    std::string text = printout.substr(start, end - start);
    // A prefix test: only the first line loses its indent, so wrapped lines keep theirs for
    // unwrapped() to find.
    if (text.rfind("    ", 0) == 0) {
        text.erase(0, 4);
    }
    if (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace talvo::testing_support
