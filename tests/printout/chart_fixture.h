// Helpers for printout tests: small templates compiled from text, patient records shaped
// for a template with their field values set as the handheld would set them, and printing a
// record to a text file in a temporary directory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/patient_record_maker.h"
#include "common/test_support.h"
#include "records/arecord.h"
#include "templates/appdefinition.h"

namespace talvo::testing_support {

// The lines every fixture template starts with: a time stamp, chief complaints (category Head
// with Headache and Migraine, category Chest with Chest pain) and the four age settings.
std::string template_preamble();

// "BEGIN FIELD\n" + lines + "END FIELD\n".
std::string field_block(const std::string& lines);

// A template of one section HISTORY with one subsection General holding the field blocks
// (each the inner lines of a field, as for field_block).
std::string one_subsection_template(const std::vector<std::string>& fields);

// Compiles the template text (written to a file in dir); failures propagate.
std::unique_ptr<Anappdefinition> compile_template_text(const TempDir& dir, const std::string& text);

// Values of fields by field number, each in the order of the field's dbids: a bit takes "1" or
// "0", a string its text, a body-location block a comma-separated list of location numbers.
using FieldValues = std::map<std::int32_t, std::vector<std::string>>;

// Makes rec a patient record of the sample shaped to hold app's field storage, with the
// field values set.
void make_chart_record(const PatientSample& sample, const Anappdefinition& app,
                       const FieldValues& values, Arecord& rec);

// Prints rec with app to a file in dir and gives the file's content.
std::string print_to_text(const TempDir& dir, const Arecord& rec, const Anappdefinition& app);

// What the template's one subsection said: the text under the "HISTORY - General" heading,
// without the 4-blank indent and the blank before the signature; "" when the subsection was
// not printed. Wrapped lines stay as printed.
std::string subsection_text(const std::string& printout);

}  // namespace talvo::testing_support
