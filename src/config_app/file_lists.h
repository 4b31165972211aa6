// The record and printout lists: the right half of the main window. "Patient Records" lists
// the *.pat files of PatientRecordDir and "Printouts" the *.txt files of PrintoutDir, in the
// order the directory search gives them. From here a patient record is printed again,
// through the same template selection and printout driver as a HotSync, and patient
// records and printouts are deleted.
//
// Filling and printing handle an Anexception on the spot (busy cursor off, the message as
// an alert and a trace line) and the program goes on; assertion failures pass through to
// the outermost level.
#pragma once

#include <memory>

#include "config_app/guilib.h"
#include "config_app/options.h"
#include "records/arecord.h"
#include "support/dsstring.h"
#include "templates/appdefinition.h"

namespace talvo {

inline constexpr int kRecordListId = 79;
inline constexpr int kPrintoutListId = 80;

class FileLists {
  public:
    FileLists();
    FileLists(const FileLists&) = delete;
    FileLists& operator=(const FileLists&) = delete;
    ~FileLists();

    Alistbox& records() { return records_; }
    Alistbox& printouts() { return printouts_; }
    // The directory values read at the last filling; printing and deleting use these.
    const dsstring& record_dir() const { return record_dir_; }
    const dsstring& printout_dir() const { return printout_dir_; }

    // Empties both lists, then reads and keeps PatientRecordDir and lists its *.pat
    // entries, then PrintoutDir with its *.txt entries. After a failure the lists hold
    // what was added before it.
    void fill();

    // Prints the selected patient record with options' destinations: "No output destination
    // selected!" when neither is set; nothing when no record is selected. Reads the file
    // (refusing one that is not a whole valid record image), selects its template, prints,
    // and fills both lists again.
    void print_selected(const OptionValues& options);

    // Asks "Delete file: PATH" and removes the selected file of that list; its item goes
    // with it. A file that cannot be removed stays listed, with an alert telling why.
    void delete_selected_record();
    void delete_selected_printout();

    // Opens the selected printout in a viewer window; nothing when none is selected.
    void view_selected_printout();
    // Prints the selected patient record's chart into a viewer window, with the template
    // it was charted with; no printout file is made. Nothing when none is selected.
    void view_selected_chart();

  private:
    void fill_list(Alistbox& list, void (*read_dir)(dsstring&), dsstring& kept,
                   const char* pattern);
    void delete_selected(Alistbox& list, const dsstring& dir);
    // Reads the patient-record file into the record and selects its template.
    const Anappdefinition& load_record(const dsstring& path);
    void print_record_file(const dsstring& path, const dsstring& name, const OptionValues& options);

    Alistbox records_;
    Alistbox printouts_;
    dsstring record_dir_;
    dsstring printout_dir_;
    // The one patient record that every print reads its file into.
    std::unique_ptr<Arecord> record_;
};

// The alert for a file that could not be removed, chosen by the error number.
const char* delete_failure_text(int error_number);

}  // namespace talvo
