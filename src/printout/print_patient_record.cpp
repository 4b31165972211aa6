/*
 * Prints a patient's chart by walking the template's sections, subsections and fields in order and
 * sending what the record says about them to the shared V-buffer. The two entry points settle the
 * destinations and names, then hand over to print_chart, which opens the V-buffer, adds the
 * heading, the chief complaint, the sections and the signature line, and closes it. Everything
 * that adds text relies on that open buffer, so it must run between open and close. A template
 * whose counts do not match its record lists fails instead of printing a shifted chart.
 */
#include "printout/print_patient_record.h"

#include <cstring>
#include <vector>

#include "base/terminal_text.h"
#include "printout/chart_frame.h"
#include "printout/field_narration.h"
#include "printout/printout_context.h"
#include "printout/procedure_indications.h"
#include "printout/record_folders.h"
#include "printout/template_lists.h"
#include "printout/vbuffer.h"
#include "records/patient_record.h"
#include "records/record_files.h"
#include "support/failure.h"
#include "support/trace.h"
#include "templates/appdef_records.h"

namespace talvo {
namespace {

// The printer job argument: the patient's name. The printer device needs a non-empty one, and
// a record without a name must still reach the printer.
const char* printer_job_name(const Arecord& record) {
    const char* name = patient_name(record);
    return name[0] != '\0' ? name : "TALVO Output";
}

// Field numbers start at 1, so slot 0 is refused along with numbers above kMaxFields. The entry's
// record is checked as well, because the field reader dereferences it without a test of its own.
// The range test must stay first, as it guards the array accesses after it.
const Afieldentry& field_entry(const Anappdefinition& app, std::int32_t number) {
    bool known = number >= 1 && number <= kMaxFields && app.arrFieldRecords[number] != nullptr &&
                 app.arrFieldRecords[number]->record != nullptr;
    check_assertion_void(known, "Null field array pointer");
    return *app.arrFieldRecords[number];
}

void print_subsection_fields(const PrintoutContext& context, const Arecord& subsection) {
    std::int32_t first = subsection_record::first_field(subsection);
    std::int32_t count = subsection_record::num_fields(subsection);
    // A subsection owns a contiguous run of field numbers: first 5 and count 3 narrate fields 5, 6
    // and 7, and a count of 0 narrates nothing.
    for (std::int32_t number = first; number < first + count; ++number) {
        narrate_field(context, field_entry(context.app, number));
    }
}

void print_sections(const PrintoutContext& context) {
    const Anappdefinition& app = context.app;
    check_exception(app.lstAppSectionRecords.count() > 0, EXC_general,
                    "lstAppSectionRecords empty");
    check_exception(app.lstAppSubSectionRecords.count() > 0, EXC_general,
                    "lstAppSubSectionRecords empty");
    check_exception(app.lstFieldRecords.count() > 0, EXC_general, "lstFieldRecords empty");

    std::vector<const Arecord*> sections = list_items(app.lstAppSectionRecords);
    std::vector<const Arecord*> subsections = list_items(app.lstAppSubSectionRecords);
    // Subsection records lie in one flat list for the whole template, so next_subsection runs on
    // across sections and is not reset. If the first section has 2 subsections, the second section
    // starts at index 2. The list positions count from 0, while the label lookups by s and k count
    // from 1.
    std::size_t next_section = 0;
    std::size_t next_subsection = 0;
    Vbuffer& vb = vbuffer();

    std::int32_t num_sections = appdef_header::num_sections(app.theAppDefHeaderRecord);
    trace_label_int("Num sections ", num_sections);
    // Notes are numbered through the whole chart, not per section: after a first section with 2
    // subsections, the next section's first note is 3. The count must advance for each subsection,
    // also for one that prints nothing, or later notes would land under the wrong heading.
    std::int32_t note = 0;
    for (std::int32_t s = 1; s <= num_sections; ++s) {
        check_assertion_void(next_section < sections.size(), "ran out of sections");
        const Arecord& section = *sections[next_section++];
        const char* section_label = appdef_header::section_label(app.theAppDefHeaderRecord, s);
        trace_printf("Section: %s\n", escape_control_bytes(section_label).c_str());
        std::int32_t num_subsections = section_record::num_subsections(section);
        trace_label_int("Num subsections ", num_subsections);

        for (std::int32_t k = 1; k <= num_subsections; ++k) {
            ++note;
            check_assertion_void(next_subsection < subsections.size(), "Ran out of sections");
            const Arecord& subsection = *subsections[next_subsection++];
            // The previous subsection's block is ended before the new heading is added, so its
            // text does not run on under this one.
            vb.end_block();
            const char* subsection_label = section_record::subsection_label(section, k);
            dsstring heading(section_label);
            if (subsection_label[0] != '\0') {
                heading.append(" - ");
                heading.append(subsection_label);
            }
            vb.add_heading(0, heading);
            // The label is compared exactly, including case; a template that renames this section
            // loses its indications without any failure.
            if (std::strcmp(section_label, "Procedures") == 0) {
                print_indication(subsection_label);
            }
            // The patient sentence opens the second section, ahead of its first note and fields.
            // The position decides and the label only confirms it, so a template with another
            // section in second place fails here, provided that section has a subsection.
            if (s == 2 && k == 1) {
                check_assertion_void(std::strcmp(section_label, "HPI") == 0,
                                     "Can't find hpi label");
                print_patient_sentence(context.record);
            }
            print_note(context.record, note);
            print_subsection_fields(context, subsection);
        }
    }
    // Records left over mean that the header or section counts are too low for the lists, so part
    // of the template was not told. Too few records were already caught in the loop, before the
    // access.
    check_assertion_void(next_section == sections.size(), "Too many sections");
    check_assertion_void(next_subsection == subsections.size(), "Too many subsections");
}

void print_chart(const Arecord& record, const Anappdefinition& app, const char* file_path,
                 bool to_printer, const char* given_output_name) {
    Vbuffer& vb = vbuffer();
    // The printed job's file (a PDF) takes the record's base name, a record without names too.
    std::string output_name;
    if (to_printer) {
        // Only null asks for the record's base name; an empty string counts as a given name and is
        // passed on as it is.
        output_name = given_output_name != nullptr ? std::string(given_output_name)
                                                   : plain_record_base(record, RecordFolders{});
    }
    vb.open(to_printer ? printer_job_name(record) : "", file_path, output_name.c_str());
    PrintoutGuard guard;  // a failure below leaves no printout behind

    trace_printf("Record str capacity %d, used %d, free %d\n",
                 static_cast<int>(record.strstore_size()),
                 static_cast<int>(record.strstore_size() - record.strstore_free()),
                 static_cast<int>(record.strstore_free()));
    PrintoutContext context = make_printout_context(record, app);

    print_patient_heading(record);
    print_chief_complaint(record, app);
    print_sections(context);
    // Ends the last subsection's block, which no following heading would end, before the signature
    // line is added.
    vb.end_block();
    vb.add_text("\n\nReviewed and approved by: ___________________________");
    trace_line("Done printing patient record");
    vb.close();
}

}  // namespace

void print_patient_record(const Arecord& record, const Anappdefinition& app, bool to_file,
                          bool to_printer) {
    check_assertion_void(to_file || to_printer, "No print destination!");
    trace_printf("PrintToPrinter %d, PrintToFile %d\n", to_printer ? 1 : 0, to_file ? 1 : 0);
    std::string path;
    std::string base;
    if (to_file) {
        RecordFolders folders = configured_record_folders();
        base = plain_record_base(record, folders);
        path = printout_path(folders, base);
        trace_label_text("Print file name: ", path.c_str());
    }
    // When a file is written, the print job gets the same base name as the file. Without one, path
    // stays empty and the null name lets print_chart work out the base itself.
    print_chart(record, app, path.c_str(), to_printer, to_file ? base.c_str() : nullptr);
}

void print_patient_record_to(const Arecord& record, const Anappdefinition& app,
                             const char* file_path, bool to_printer, const char* output_name) {
    // Null and "" both mean no file, and print_chart is handed "" for either. output_name may be
    // null; it matters only when printing to the printer.
    bool to_file = file_path != nullptr && file_path[0] != '\0';
    check_assertion_void(to_file || to_printer, "No print destination!");
    trace_printf("PrintToPrinter %d, PrintToFile %d\n", to_printer ? 1 : 0, to_file ? 1 : 0);
    print_chart(record, app, to_file ? file_path : "", to_printer, output_name);
}

}  // namespace talvo
