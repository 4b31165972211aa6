// The printout driver: the single entry of the printout. It turns one patient record and the
// compiled template it was charted with into the narrative chart: the patient heading, the
// medical record number, the chief complaint, one block per subsection of the template in
// template order (its note, the patient sentence in the HPI block, the indication of a
// procedure, the sentences of its fields), and the signature line. The chart is built in the
// V-buffer and rendered on the text file, the printer, or both, when it is complete.
//
// A failure ends the printout where it stands and passes through: nothing is printed, no
// printout file is left behind (an earlier printout of the same name stays as it was), and
// the V-buffer is ready for the next printout.
#pragma once

#include "records/arecord.h"
#include "templates/appdefinition.h"

namespace talvo {

// Prints the record with app: to the printout of its plain name in the configured folders
// (build_printout_file_name) when to_file is set, on the printer when to_printer is set.
// Neither set fails "No print destination!". A template without sections, subsections or
// fields throws Anexception code 0 "lstAppSectionRecords empty", "lstAppSubSectionRecords
// empty" or "lstFieldRecords empty"; a template whose records disagree fails "ran out of
// sections", "Ran out of sections", "Too many sections" or "Too many subsections"; a second
// section not labelled "HPI" fails "Can't find hpi label"; a chief complaint number beyond
// the template's fails "NULL catrec"; the narration's own failures pass through.
void print_patient_record(const Arecord& record, const Anappdefinition& app, bool to_file,
                          bool to_printer);

// As print_patient_record, with the text printout written to file_path instead (an empty
// path: no file). For callers that name the file themselves; output_name, when given, names
// the printed job's output (the PDF file's base name: the base of the record's file,
// record_files.h) in place of the record's plain name.
void print_patient_record_to(const Arecord& record, const Anappdefinition& app,
                             const char* file_path, bool to_printer,
                             const char* output_name = nullptr);

}  // namespace talvo
