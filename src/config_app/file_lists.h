// The record and printout lists: the right half of the main window. "Patient Records" lists
// the *.pat files of PatientRecordDir and "Printouts" the *.txt files of PrintoutDir, one row
// each with the patient's name, the two ids and the time the file was saved (newest first;
// any column sorts), under a filter box that matches the name and ids as they are typed.
// The lists follow their folders by themselves (a HotSync while the window is open shows
// up), keeping the selection. From here a patient record is printed again, through the same
// template selection and printout driver as a HotSync, off the window's thread, and patient
// records and printouts are deleted.
//
// Filling and printing handle an Anexception on the spot (busy cursor off, the message as
// an alert and a trace line) and the program goes on; assertion failures pass through to
// the outermost level.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "config_app/guilib.h"
#include "config_app/options.h"
#include "records/arecord.h"
#include "support/dsstring.h"
#include "templates/appdefinition.h"

class QFileSystemWatcher;
class QThread;
class QTimer;

namespace talvo {

inline constexpr int kRecordListId = 79;
inline constexpr int kPrintoutListId = 80;

// The columns of both lists.
enum FileColumn { kNameColumn = 0, kId1Column, kId2Column, kSavedColumn, kFileColumn };

class FileLists {
  public:
    FileLists();
    FileLists(const FileLists&) = delete;
    FileLists& operator=(const FileLists&) = delete;
    // Waits for a print still running.
    ~FileLists();

    // Gives both lists their columns and starts following their folders; after the lists
    // are created.
    void set_up();

    Alistbox& records() { return records_; }
    Alistbox& printouts() { return printouts_; }
    // The directory values read at the last filling; printing and deleting use these.
    const dsstring& record_dir() const { return record_dir_; }
    const dsstring& printout_dir() const { return printout_dir_; }

    // Empties both lists, then reads and keeps PatientRecordDir and lists its *.pat
    // entries, then PrintoutDir with its *.txt entries; the selected files stay selected.
    // A directory key that is missing or empty is refused with an alert naming the key and
    // the INI file: that list stays empty, so nothing of the working directory is listed or
    // deleted. After a failure the lists hold what was added before it.
    void fill();

    // Prints the selected patient record with options' destinations: "No output destination
    // selected!" when neither is set; nothing when no record is selected or a print is
    // running. The print runs off the window's thread; when it ends the status line says
    // what was printed and where, both lists are filled again and the selection stays.
    void print_selected(const OptionValues& options);
    // Prints the record file name (in the records folder) as print_selected does.
    void print_file(const QByteArray& name, const OptionValues& options);
    bool print_running() const { return print_thread_ != nullptr; }
    // Waits until a running print has ended, answering its questions meanwhile.
    void wait_for_print();
    // Called on the window's thread when a print starts (true) and ends (false).
    void set_print_state_handler(std::function<void(bool running)> handler) {
        on_print_state_ = std::move(handler);
    }

    // Asks "Delete file: PATH" (No the default) and removes the selected file of that list;
    // its row goes with it and no other row is selected. A file that cannot be removed stays
    // listed, with an alert telling why.
    void delete_selected_record();
    void delete_selected_printout();

    // Opens the selected printout in a viewer window; nothing when none is selected.
    void view_selected_printout();
    // Prints the selected patient record's chart into a viewer window, with the template
    // it was charted with; no printout file is made. Nothing when none is selected.
    void view_selected_chart();

    // Runs what the lists do by themselves (a refill when a folder changed, the end of a
    // print) as a command of the window, so that a failure meets the outermost level.
    void set_command_runner(std::function<void(const std::function<void()>&)> runner) {
        run_command_ = std::move(runner);
    }

    // The printing options that a viewer's Print uses: the panel's boxes as they stand.
    void set_options_source(std::function<OptionValues()> source) {
        options_source_ = std::move(source);
    }

    struct PatientColumns;

  private:
    struct PrintJob;
    // Lists the entries of one folder. The records' list puts each patient it reads into
    // patients by the file's base name; the printouts' list takes its rows' patients there.
    void fill_list(Alistbox& list, const char* key, void (*read_dir)(dsstring&), dsstring& kept,
                   const char* pattern, std::map<std::string, PatientColumns>& patients);
    void delete_selected(Alistbox& list, const dsstring& dir);
    void follow_folders();
    void print_finished(const PrintJob& job);
    void run_command(const std::function<void()>& fn);
    // Reads the patient-record file into record and selects its template.
    const Anappdefinition& load_record(const dsstring& path, Arecord& record);

    Alistbox records_;
    Alistbox printouts_;
    dsstring record_dir_;
    dsstring printout_dir_;
    // The one patient record that the viewer reads its file into.
    std::unique_ptr<Arecord> record_;
    std::unique_ptr<QObject> context_;  // owns the watcher, the timer and the connections
    QPointer<QFileSystemWatcher> watcher_;
    QPointer<QTimer> refill_timer_;
    std::unique_ptr<PrintJob> job_;
    QThread* print_thread_ = nullptr;  // owned by context_ while it runs
    std::function<void(bool)> on_print_state_;
    std::function<OptionValues()> options_source_;
    std::function<void(const std::function<void()>&)> run_command_;
};

// The alert for a file that could not be removed, chosen by the error number.
const char* delete_failure_text(int error_number);

}  // namespace talvo
