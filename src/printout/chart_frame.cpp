/*
 * Writes the parts of a chart that do not depend on field types, taking their data from the
 * patient record and adding text to the shared buffer that vbuffer() returns.
 * describe_chief_complaint only builds a string; print_chief_complaint puts that string under its
 * heading and lets print_note finish the section. The heading has to be printed before the fields,
 * because the obtunded/comatose narrative inserts its notice at the marker set here.
 */
#include "printout/chart_frame.h"

#include "printout/narration_words.h"
#include "printout/template_lists.h"
#include "printout/vbuffer.h"
#include "records/patient_record.h"
#include "support/failure.h"
#include "templates/cc_records.h"

namespace talvo {

void print_patient_heading(const Arecord& record) {
    dsstring name(patient_name(record));
    name.make_printable();
    dsstring heading("Patient: ");
    heading.append(name);
    heading.append(",  ");
    heading.append(id_text_1(record));
    heading.append(", ");
    heading.append(id_text_2(record));

    Vbuffer& vb = vbuffer();
    vb.set_page_title(heading);
    vb.add_heading(0, heading);
    vb.add_text("\n");
    // Marked before the record number is added, so the marker stays on the same line whether or
    // not there is a number.
    vb.mark_last_line(kPatientHeadingMarker);
    const char* number = medical_record_number(record);
    if (number[0] != '\0') {
        vb.add_text("Medical record number: %s\n\n", number);
    }
}

void describe_chief_complaint(const Anappdefinition& app, std::int32_t number, dsstring& out) {
    if (number <= 0) {
        out.assign("No chief complaint assigned");
        return;
    }
    std::int32_t passed = 0;  // chief complaints of the categories passed over
    std::int32_t category = 0;
    for (const Arecord* record : list_items(app.lstCCCategoryRecords)) {
        ++category;
        std::int32_t count = cc_category::num_ccs(*record);
        // Both category and number - passed count from 1. With categories of 3 and 5 complaints,
        // number 5 fails the first test (5 > 3), passed becomes 3, and the second category gives
        // its complaint 2. An empty category is passed over, since the difference is at least 1.
        if (number - passed <= count) {
            out.assign(cc_header::category_label(app.theCCHeaderRecord, category));
            out.append(", ");
            out.append(cc_category::cc_label(*record, number - passed));
            return;
        }
        passed += count;
    }
    check_assertion_void(false, "NULL catrec");
}

void print_chief_complaint(const Arecord& record, const Anappdefinition& app) {
    Vbuffer& vb = vbuffer();
    vb.add_heading(0, "%s", "CHIEF COMPLAINT");
    dsstring description;
    describe_chief_complaint(app, chief_complaint_number(record), description);
    upper_first(description);
    vb.add_text("%s\n\n", description.c_str());
    print_note(record, 0);
}

void print_note(const Arecord& record, std::int32_t k) {
    Vbuffer& vb = vbuffer();
    const char* text = note_text(record, k);
    bool printed = text[0] != '\0';
    if (printed) {
        dsstring note(text);
        upper_first(note);
        vb.add_text("%s.", note.c_str());
    }
    if (note_requested(record, k)) {
        if (!printed) {
            vb.add_text("\n\nNote:\n");
        }
        vb.add_text("\n\n\n\n\n");
    }
}

void print_patient_sentence(const Arecord& record) {
    // Years are the fallback when neither flag is set, and the months flag is asked before the
    // days flag.
    const char* unit = "year";
    if (age_in_months(record)) {
        unit = "month";
    } else if (age_in_days(record)) {
        unit = "day";
    }
    vbuffer().add_text("Patient is a %s %s old %s.", patient_age(record), unit,
                       is_male(record) ? "Male" : "Female");
}

}  // namespace talvo
