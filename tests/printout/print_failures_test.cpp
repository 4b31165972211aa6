// The printout's failures: each ends the printout where it stands, prints nothing, leaves no
// printout file behind (an earlier printout of the name stays as it was) and leaves the
// V-buffer ready for the next printout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "common/test_support.h"
#include "narration_test_support.h"
#include "printout/print_patient_record.h"
#include "printout/vbuffer.h"
#include "recording_printer.h"
#include "support/failure.h"
#include "templates/appdef_records.h"
#include "templates/field_record.h"

namespace talvo {
namespace {

using testing_support::compile_template_text;
using testing_support::field_block;
using testing_support::field_record_of;
using testing_support::make_chart_record;
using testing_support::PatientSample;
using testing_support::read_file;
using testing_support::RecordingPrinter;
using testing_support::TempDir;
using testing_support::template_preamble;
using testing_support::write_file;

// "assertion: MESSAGE", "exception: MESSAGE" or "<no failure>".
std::string failure_of(const std::function<void()>& fn) {
    // The prefix keeps the two failure types apart, so a case checks which one was thrown as well
    // as its message. A throw of another type passes through to googletest.
    try {
        fn();
    } catch (const Anassertion_failure& failure) {
        return std::string("assertion: ") + failure.message;
    } catch (const Anexception& failure) {
        return std::string("exception: ") + failure.message;
    }
    return "<no failure>";
}

// The subsections must arrive as finished texts, each with its own BEGIN and END lines, as
// subsection() returns them; they are joined unchanged.
std::string section(const std::string& label, const std::vector<std::string>& subsections) {
    std::string text = "BEGIN SECTION = " + label + "\n";
    for (const std::string& subsection : subsections) {
        text += subsection;
    }
    return text + "END SECTION\n";
}

std::string subsection(const std::string& label, const std::string& field_lines) {
    return "BEGIN SUBSECTION = " + label + "\n" + field_block(field_lines) + "END SUBSECTION\n";
}

// Both texts end in a line feed, so a case can append another line to the same field, as the
// unknown id tag case does with PRINTCON.
const std::string kFever = "FIELD TYPE = yesno\nLABEL = fever\n";
const std::string kNausea = "FIELD TYPE = checkbox\nLABEL = nausea\n";

// HISTORY with two subsections, HPI with one: fields 1 to 3, each set in the record.
std::string good_template(const std::string& third_field = kNausea,
                          const std::string& second_section = "HPI") {
    // The defaults give a template that prints. Passing "Exam" as the second section's label is
    // enough to make the printout fail, because it looks for HPI there.
    return template_preamble() +
           section("HISTORY", {subsection("General", kFever), subsection("Social", kNausea)}) +
           section(second_section, {subsection("Onset", third_field)});
}

// Counts from 0 and starts again at first() on each call. The index must be below the number of
// sections, since the result is dereferenced without a check.
Arecord& section_record_at(Anappdefinition& app, int index) {
    Arecord* record = app.lstAppSectionRecords.first();
    for (int i = 0; i < index; ++i) {
        record = app.lstAppSectionRecords.next();
    }
    return *record;
}

struct FailureCase {
    const char* name;
    std::string template_text;
    // Changes the compiled template just before printing, for faults that the template text itself
    // does not express. An empty function leaves the template as compiled.
    std::function<void(Anappdefinition&)> adjust;
    std::int32_t chief_complaint;
    // In the form failure_of() returns, prefix included; it is compared whole.
    std::string failure;
    bool to_file = true;
    bool to_printer = true;
};

// Each case compiles its template, builds a chart record for it, changes the template if the case
// asks for that, and prints. The failure text is checked first, then what the failed printout left
// in the directory, at the printer and in the V-buffer.
TEST(PrintFailures, EachLeavesNoPrintoutBehind) {
    // The inner function runs later, in the loop, when the parameter is gone, so it captures type
    // by value. It changes field 1, the fever field, hence "label fever" in the expected messages.
    auto set_type = [](std::int32_t type) {
        return
            [type](Anappdefinition& app) { field_record::set_type(field_record_of(app, 1), type); };
    };
    // Procedures holds fields 3 and 4. The loop gives values to fields 1 to 3 only, so Nasal Pack
    // has something to say and N.G. Tube Place has not.
    const std::string procedures =
        template_preamble() + section("HISTORY", {subsection("General", kFever)}) +
        section("HPI", {subsection("Onset", kNausea)}) +
        section("Procedures",
                {subsection("Nasal Pack", kNausea), subsection("N.G. Tube Place", kNausea)});
    const std::string no_sections =
        "VKTIMESTAMP = 931234567\nBEGIN CCCAT = Head\nBEGIN CC = Headache\nEND CCDEFS\n";

    // Messages must match to the letter: a missing section record gives "ran out of sections" and
    // a missing subsection record "Ran out of sections", which differ only in the first letter.
    const std::vector<FailureCase> cases = {
        {"no destination",
         good_template(),
         {},
         1,
         "assertion: No print destination!",
         false,
         false},
        {"no sections", no_sections, {}, 1, "exception: lstAppSectionRecords empty"},
        {"no subsections", good_template(),
         [](Anappdefinition& app) { app.lstAppSubSectionRecords.clear(); }, 1,
         "exception: lstAppSubSectionRecords empty"},
        {"no fields", good_template(),
         [](Anappdefinition& app) {
             // Table and list are emptied together, so that neither still leads to a field record.
             app.arrFieldRecords.fill(nullptr);
             app.lstFieldRecords.clear();
         },
         1, "exception: lstFieldRecords empty"},
        {"second section not HPI",
         good_template(kNausea, "Exam"),
         {},
         1,
         "assertion: Can't find hpi label"},
        {"chief complaint beyond the template", good_template(), {}, 4, "assertion: NULL catrec"},
        {"unknown id tag",
         good_template(kNausea + "PRINTCON IDTAG = normal HEENT exam\n"),
         {},
         1,
         "assertion: Unknown id string in custom_field_output"},
        {"unknown procedure", procedures, {}, 1, "assertion: No indication for procedure"},
        {"field type 25", good_template(), set_type(25), 1,
         "assertion: No handling for field, type 25, label fever"},
        {"field type 0", good_template(), set_type(0), 1,
         "assertion: No handling for field, type 0, label fever"},
        {"field type 29", good_template(), set_type(29), 1,
         "assertion: No handling for field, type 29, label fever"},
        {"unknown subfield kind",
         good_template("FIELD TYPE = composite\nSUBFIELD TYPE = checkbox\nSUBFIELD LABEL = x\n"),
         [](Anappdefinition& app) {
             // Field 3 is the composite one; its first subfield, at index 0, gets the kind 0.
             field_record::set_subfield_kind(field_record_of(app, 3), 0, 0);
         },
         1, "assertion: Unknown Subfield type"},
        {"header counts a section too many", good_template(),
         [](Anappdefinition& app) {
             // The template has two section records, so a count of 3 asks for one more than there
             // is.
             appdef_header::set_num_sections(app.theAppDefHeaderRecord, 3);
         },
         1, "assertion: ran out of sections"},
        {"section counts a subsection too many", good_template(),
         [](Anappdefinition& app) {
             // Index 1 is HPI, which has a single subsection record.
             section_record::set_num_subsections(section_record_at(app, 1), 2);
         },
         1, "assertion: Ran out of sections"},
        {"a section record left over", good_template(),
         [](Anappdefinition& app) {
             // Only HISTORY is counted now, and the HPI record remains.
             appdef_header::set_num_sections(app.theAppDefHeaderRecord, 1);
         },
         1, "assertion: Too many sections"},
        // A subsection whose field numbers run past the template's fields, or outside the
        // field table, fails instead of reading an entry that is not there.
        {"a subsection's fields past the template's", good_template(),
         [](Anappdefinition& app) {
             // The first subsection starts at field 1, so 5 fields reach up to field 5 in a
             // template that has 3.
             subsection_record::set_num_fields(*app.lstAppSubSectionRecords.first(), 5);
         },
         1, "assertion: Null field array pointer"},
        {"a field number beyond the field table", good_template(),
         [](Anappdefinition& app) {
             subsection_record::set_first_field(*app.lstAppSubSectionRecords.first(), 2200);
         },
         1, "assertion: Null field array pointer"},
        {"a negative field number", good_template(),
         [](Anappdefinition& app) {
             subsection_record::set_first_field(*app.lstAppSubSectionRecords.first(), -1);
         },
         1, "assertion: Null field array pointer"},
        {"a subsection record left over", good_template(),
         [](Anappdefinition& app) {
             // HISTORY and HPI now count one subsection each, which accounts for two of the three
             // records.
             section_record::set_num_subsections(section_record_at(app, 0), 1);
         },
         1, "assertion: Too many subsections"},
    };

    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one process and one vbuffer(), so each starts from a reset state and
        // does not depend on how the case before it failed.
        testing_support::reset_process_state();
        TempDir dir;
        std::string printouts = dir.file("printouts");
        std::filesystem::create_directory(printouts);
        // The ini file lies in the directory that TALVO_INSTALL_DIR names and sends printouts to a
        // directory of their own, where a leftover file is easy to spot.
        write_file(dir.file("voskari.ini"), "[VOSKARI]\nPrintoutDir=" + printouts + "/\n");
        ::setenv("TALVO_INSTALL_DIR", (dir.path().string() + "/").c_str(), 1);
        // This is the name that a finished printout of the sample patient gets, so a printout that
        // wrote to its target before it was complete would spoil this file.
        std::string earlier = printouts + "/DOE JOHN ID1 ID2.txt";
        write_file(earlier, "earlier printout\n");
        auto printer_device = std::make_unique<RecordingPrinter>();
        // Taken before the move, because printer_device is null afterwards while the events are
        // still read at the end of the case.
        RecordingPrinter& printer = *printer_device;
        vbuffer().install_printer(std::move(printer_device));

        auto app = compile_template_text(dir, c.template_text);
        PatientSample sample;
        sample.chief_complaint = c.chief_complaint;
        Arecord rec;
        testing_support::FieldValues values;
        // The template without sections has no fields to give values to, so its record is made
        // with none.
        if (app->numFields >= 3) {
            values = {{1, {"1", "0"}}, {2, {"1"}}, {3, {"1"}}};  // each field says something
        }
        make_chart_record(sample, *app, values, rec);
        if (c.adjust) {
            // This comes after make_chart_record, so the record is laid out from the intact
            // template and only print_patient_record meets the changed one.
            c.adjust(*app);
        }

        EXPECT_EQ(failure_of([&] { print_patient_record(rec, *app, c.to_file, c.to_printer); }),
                  c.failure);

        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(printouts)) {
            names.push_back(entry.path().filename().string());
        }
        // Comparing the whole listing also catches a partial file left under another name.
        EXPECT_EQ(names, std::vector<std::string>{"DOE JOHN ID1 ID2.txt"});
        EXPECT_EQ(read_file(earlier), "earlier printout\n");
        for (const std::string& event : printer.events) {
            // A completed printout ends with close_printer, so this event after a failure would
            // mean that the job was finished as if nothing had happened.
            EXPECT_NE(event, "close_printer");
        }
        // vbuffer() outlives the case, so a destination left open here would still be open when
        // the next printout begins.
        EXPECT_FALSE(vbuffer().file_open());
        EXPECT_FALSE(vbuffer().printer_open());
        ::unsetenv("TALVO_INSTALL_DIR");
    }
}

}  // namespace
}  // namespace talvo
