/*
 * Fills the record and printout lists from their folders and carries out view, chart, print and
 * delete on the selected row. A fill reads the folder names into members and the later commands
 * build their paths from those, so set_up and then a fill come first. Folder changes reach another
 * fill through a watcher and a timer. A print runs on a worker thread with a job that is handed
 * over at the start and taken back when the thread finishes, while charts and views run on the
 * window's thread. Fill, view, chart and print show an Anexception themselves and let other
 * failures go on to the caller.
 */
#include "config_app/file_lists.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <exception>
#include <map>

#include "base/bounded_format.h"
#include "base/windows1252.h"
#include "config_app/viewer_window.h"
#include "platform/file_functions.h"
#include "printout/print_patient_record.h"
#include "printout/print_settings.h"
#include "records/patient_record.h"
#include "records/record_files.h"
#include "records/record_folder_lock.h"
#include "support/alert.h"
#include "support/config.h"
#include "support/failure.h"
#include "support/file_helpers.h"
#include "support/trace.h"
#include "templates/template_selection.h"

namespace talvo {

// What a row shows of a patient: the name and ids from the record file itself.
struct FileLists::PatientColumns {
    // For a file that cannot be read as a record, fill_list puts the file's base name here and
    // leaves both ids empty.
    QString name;
    QString id1;
    QString id2;
};

namespace {

// A printout larger than this is not shown.
constexpr qint64 kMaxViewedFileSize = 16 * 1024 * 1024;
// A burst of changes in a folder (a HotSync saving many records) refills the lists once.
constexpr int kRefillDelayMs = 300;

// Reports an Anexception that a command handles itself; the program goes on.
void report_on_the_spot(const char* text, bool clear_status) {
    // The wait cursor is taken off before the alert, which holds the user up until it is answered.
    // clear_status is for callers that may have left a progress text such as "Scanning
    // template..." in the status bar.
    char message[kTextBufferSize];
    copy_bounded(message, sizeof message, text);
    set_busy_cursor(false);
    alert_text(message);
    if (clear_status) {
        set_status_text("");
    }
    // The message goes in as an argument, not as the format, because it can hold a file name with
    // a percent sign.
    trace_printf("%s\n", message);
}

// No separator is put in between, so dir must already end in one: "records/" and "A.pat" give
// "records/A.pat".
dsstring joined(const dsstring& dir, const dsstring& name) {
    dsstring path(dir);
    path.append(name);
    return path;
}

// For file names and paths, which are in the system's 8-bit encoding. Text from inside a record is
// Windows-1252 and must not come through here.
QString local(const char* text) {
    return QString::fromLocal8Bit(text);
}

using PatientColumns = FileLists::PatientColumns;

// out is assigned after the whole file has been read, so on false the caller's fallback values are
// still in it.
bool read_patient_columns(const std::string& path, PatientColumns& out) {
    Arecord record;
    try {
        read_patient_record_file(path.c_str(), record);
    } catch (const Anexception&) {
        return false;  // not a record: the row shows the file's name
    }
    auto text = [](const char* bytes) {  // records hold Windows-1252 text
        return QString::fromStdString(windows1252_to_utf8(bytes));
    };
    out = {text(patient_name(record)), text(id_text_1(record)), text(id_text_2(record))};
    return true;
}

// The order must match the headers in set_up: name, ID 1, ID 2, saved, file. The saved time stays
// a date value instead of formatted text.
QVariantList row_columns(const PatientColumns& patient, const QString& path,
                         const QByteArray& name) {
    QFileInfo info(path);
    return {patient.name, patient.id1, patient.id2, info.lastModified(),
            QString::fromLocal8Bit(name)};
}

}  // namespace

// One print, run off the window's thread on a record of its own.
struct FileLists::PrintJob {
    // The window's thread sets path, name, options and the record and printout folders before the
    // worker starts. The worker then writes the rest, folders.pdfs included, and the window's
    // thread reads the results after the finished signal, so no mutex is needed.
    dsstring path;
    dsstring name;
    RecordFolders folders;
    OptionValues options;
    Arecord record;
    std::string done;          // what was printed and where
    std::string failure;       // an Anexception's message
    std::exception_ptr fault;  // anything else, for the outermost level
};

// This record is the one charts are made from. Prints use the record in their job, so the two do
// not share a buffer.
FileLists::FileLists() : record_(std::make_unique<Arecord>()) {}

// The worker holds plain pointers to this object and to its job, so neither may go away while it
// runs.
FileLists::~FileLists() {
    wait_for_print();
}

void FileLists::wait_for_print() {
    if (print_thread_ != nullptr) {
        // The print may wait for an answer on this thread: keep answering until it ends.
        while (!print_thread_->wait(20)) {
            QCoreApplication::processEvents();
        }
    }
}

// Takes an errno value. EROFS, for example, gives the read-only text, while EBUSY, having no case,
// gives the default. The texts are literals, so the caller frees nothing.
const char* delete_failure_text(int error_number) {
    switch (error_number) {
        case EISDIR:
            return "File is a directory, cannot delete";
        case ENOENT:
            return "File does not exist, cannot delete";
        case EACCES:
        case EPERM:
        case EROFS:
            return "File is read-only or in use, cannot delete";
        default:
            return "File is in use, cannot delete";
    }
}

// Needed before the first print, because print_file uses context_ as the receiver of the thread's
// finished signal. A fill without it works but follows no folders.
void FileLists::set_up() {
    const QStringList headers = {QStringLiteral("Patient name"), QStringLiteral("ID 1"),
                                 QStringLiteral("ID 2"), QStringLiteral("Saved"),
                                 QStringLiteral("File")};
    for (Alistbox* list : {&records_, &printouts_}) {
        list->set_columns(headers);
        list->sort_by(kSavedColumn, Qt::DescendingOrder);
        // Room for a name, the ids and a date; the file name takes the rest.
        QFontMetrics metrics(list->list()->font());
        list->list()->setColumnWidth(kNameColumn,
                                     metrics.horizontalAdvance(QStringLiteral("HALVORSEN ERIK W")));
        list->list()->setColumnWidth(kId1Column,
                                     metrics.horizontalAdvance(QStringLiteral("000000 W")));
        list->list()->setColumnWidth(kId2Column,
                                     metrics.horizontalAdvance(QStringLiteral("ROOM 12 W")));
        list->list()->setColumnWidth(
            kSavedColumn, metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00 WW")));
    }
    // Parent of the watcher and the timer and receiver of the connections made here, so destroying
    // it ends them all together.
    context_ = std::make_unique<QObject>();
    watcher_ = new QFileSystemWatcher(context_.get());
    refill_timer_ = new QTimer(context_.get());
    // Starting a running timer begins its interval again. Changes at 0, 100 and 200 ms therefore
    // give one refill, at about 500 ms.
    refill_timer_->setSingleShot(true);
    refill_timer_->setInterval(kRefillDelayMs);
    QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, context_.get(),
                     [this] { refill_timer_->start(); });
    QObject::connect(refill_timer_, &QTimer::timeout, context_.get(), [this] {
        if (print_running()) {
            return;  // the print's end fills them
        }
        // Goes through run_command because an exception must not escape from a slot into Qt's
        // event loop.
        run_command([this] { fill(); });
    });
}

// With no runner set, fn is called directly and its exceptions reach the caller.
void FileLists::run_command(const std::function<void()>& fn) {
    if (run_command_) {
        run_command_(fn);
    } else {
        fn();
    }
}

// key serves the alert text alone. patients is written while the records are listed and read while
// the printouts are, so the records list must be filled first.
void FileLists::fill_list(Alistbox& list, const char* key, void (*read_dir)(dsstring&),
                          dsstring& kept, const char* pattern,
                          std::map<std::string, PatientColumns>& patients) {
    // The folder is asked for on each fill and stays in kept, where delete, print and view find
    // it. If it is empty, delete and print do nothing.
    read_dir(kept);
    if (kept.length() == 0) {
        // Without its folder the list would show the working directory's files, and Delete
        // would remove them.
        alert("%s is not set in %s: nothing is listed", key, config_ini_path());
        return;
    }
    dsstring search(kept);
    search.append(pattern);
    std::int32_t size = 0;
    dsstring name;
    for (bool found = find_first_file(size, search.c_str(), name); found;
         found = find_next_file(size, name)) {
        // As in joined, the folder must end in its separator. The search pattern is appended on
        // the same condition.
        const std::string path = std::string(kept.c_str()) + name.c_str();
        const std::string base = record_base_of(name.c_str());
        // Fallback for a row without readable patient data: a damaged "A.pat" is listed under the
        // name "A" with empty ids.
        PatientColumns patient{local(base.c_str()), QString(), QString()};
        // The lists are told apart by address, so list must be the member itself, not a copy.
        if (&list == &records_) {
            if (read_patient_columns(path, patient)) {
                patients[base] = patient;  // for its printout's row
            }
        } else if (auto it = patients.find(base); it != patients.end()) {
            patient = it->second;
        }
        // The file's name is also the row's text, which selected_text gives back and the commands
        // join to the folder.
        list.add_row(name.c_str(), row_columns(patient, local(path.c_str()), name.c_str()));
    }
}

void FileLists::fill() {
    dsstring selected_record;
    dsstring selected_printout;
    // Selections are remembered by file name, not by row, since the refill can add, remove or move
    // rows. This must come before the clear.
    records_.selected_text(selected_record);
    printouts_.selected_text(selected_printout);
    records_.clear();
    printouts_.clear();
    // The patients of the records by base name, whose printouts show them too.
    std::map<std::string, PatientColumns> patients;
    // A failure in the records also skips the printouts, but the selections are still restored and
    // the folders still followed. Rows added before the failure stay.
    try {
        fill_list(records_, kPatientRecordDirKey, config_get_patient_record_dir, record_dir_,
                  "*.pat", patients);
        fill_list(printouts_, kPrintoutDirKey, config_get_printout_dir, printout_dir_, "*.txt",
                  patients);
    } catch (const Anexception& failure) {
        report_on_the_spot(failure.message, false);
    }
    if (selected_record.length() > 0) {
        records_.select_text(selected_record.c_str());
    }
    if (selected_printout.length() > 0) {
        printouts_.select_text(selected_printout.c_str());
    }
    follow_folders();
}

void FileLists::follow_folders() {
    if (watcher_.isNull()) {
        return;
    }
    QStringList wanted;
    for (const dsstring* dir : {&record_dir_, &printout_dir_}) {
        // A folder that does not exist yet is left out and is tried again at the next fill.
        if (dir->length() > 0 && QFileInfo(local(dir->c_str())).isDir()) {
            wanted.append(QFileInfo(local(dir->c_str())).absoluteFilePath());
        }
    }
    QStringList watched = watcher_->directories();
    // Qt stops watching a folder that is removed from disk, so the comparison also finds one that
    // was made anew and watches it again. Nothing is touched while the two lists agree.
    if (watched != wanted) {
        if (!watched.isEmpty()) {
            watcher_->removePaths(watched);
        }
        if (!wanted.isEmpty()) {
            watcher_->addPaths(wanted);
        }
    }
}

// Fills record and returns the template that matches it. A refusal is thrown as an Anexception, by
// which time record may already have been overwritten.
const Anappdefinition& FileLists::load_record(const dsstring& path, Arecord& record) {
    // A file longer than a record image, or one whose header does not describe a valid
    // record of its length, is refused here: nothing is printed from it.
    read_patient_record_file(path.c_str(), record);
    trace_label_text("Trying to print patient: ", patient_name(record));
    // A version equal to kMaxRecordFormatVersion is accepted; one higher is refused before a
    // template is looked for.
    check_exception_format(record_format_version(record) <= kMaxRecordFormatVersion, EXC_general,
                           "Record made by a newer program (format version %d): %s",
                           static_cast<int>(record_format_version(record)), path.c_str());
    set_status_text("Scanning template...");
    const Anappdefinition* app = find_template_for_record(record);
    check_exception(app != nullptr, EXC_general,
                    "Couldn't find matching template for patient record.");
    return *app;
}

void FileLists::print_selected(const OptionValues& options) {
    // print_file makes the same check, but here it comes before the selection is looked at, so the
    // alert appears even with no row selected.
    if (!options.print_to_file && !options.print_to_printer) {
        alert_text("No output destination selected!");
        return;
    }
    dsstring name;
    if (records_.selected_text(name) < 0) {
        return;
    }
    print_file(QByteArray(name.c_str()), options);
}

// Also called straight from a viewer's print handler, so it repeats the check for a destination
// and takes a name instead of the selection. A request during a running print is dropped without a
// message.
void FileLists::print_file(const QByteArray& name, const OptionValues& options) {
    if (!options.print_to_file && !options.print_to_printer) {
        alert_text("No output destination selected!");
        return;
    }
    if (print_running() || record_dir_.length() == 0) {
        return;
    }
    // Printing to the printer alone goes on without a printout folder.
    if (options.print_to_file && printout_dir_.length() == 0) {
        alert("%s is not set in %s: nothing is printed to a file", kPrintoutDirKey,
              config_ini_path());
        return;
    }
    job_ = std::make_unique<PrintJob>();
    job_->name.assign(name.constData());
    job_->path = joined(record_dir_, job_->name);
    job_->folders.records = record_dir_.c_str();
    job_->folders.printouts = std::string(printout_dir_.c_str());
    job_->options = options;
    set_busy_cursor(true);
    if (on_print_state_) {
        on_print_state_(true);
    }
    // job_ stays the owner; the worker gets a plain pointer and must not outlast it.
    PrintJob* job = job_.get();
    print_thread_ = QThread::create([this, job] {
        // No exception may leave the thread's function, since that would end the program. Each
        // kind is stored in the job and dealt with on the window's thread.
        try {
            // The printout and the PDF take the file's own name, so a kept earlier record
            // ("NAME ID1 ID2 (2).pat") never prints over the newer one's printout, and are
            // written under the records folder's lock, so a sync cannot rename them meanwhile.
            const std::string pdfs = effective_pdf_directory();
            // Set before the lock is taken, because acquire is given the folders. Without a PDF
            // directory folders.pdfs stays empty.
            if (!pdfs.empty()) {
                job->folders.pdfs = folder_with_separator(pdfs);
            }
            RecordFolderLock lock;
            Status locked = lock.acquire(job->folders);
            check_exception_format(locked.is_ok(), EXC_general, "Failure printing %s: %s",
                                   job->path.c_str(), locked.message().c_str());
            const Anappdefinition& app = load_record(job->path, job->record);
            set_status_text("Generating printout...");
            const std::string base = record_base_of(job->name.c_str());
            // Left empty when no text file is wanted; the message below also tests this.
            std::string text_file;
            if (job->options.print_to_file) {
                text_file = printout_path(job->folders, base);
            }
            print_patient_record_to(job->record, app, text_file.c_str(),
                                    job->options.print_to_printer, base.c_str());
            trace_label_text("Printed: ", job->name.c_str());
            std::string where;
            if (!text_file.empty()) {
                where = text_file;
            }
            // With both destinations and neither a printer name nor a PDF folder set, the message
            // ends "to out/A.txt and the printer". A PDF folder takes the place of the printer,
            // even a named one.
            if (job->options.print_to_printer) {
                const PrintSettings settings = read_print_settings();
                std::string printer = settings.printer_name.empty()
                                          ? "the printer"
                                          : "the printer " + settings.printer_name;
                where += std::string(where.empty() ? "" : " and ") +
                         (settings.pdf_dir.empty() ? printer : "a PDF file in " + settings.pdf_dir);
            }
            job->done = std::string("Printed ") + patient_name(job->record) + " (" +
                        job->name.c_str() + ") to " + where;
        } catch (const Anexception& failure) {
            job->failure = failure.message;
        } catch (...) {
            job->fault = std::current_exception();
        }
    });
    // context_ belongs to the window's thread, so this handler is queued there and does not run on
    // the worker.
    QObject::connect(print_thread_, &QThread::finished, context_.get(), [this] {
        print_thread_->deleteLater();
        print_thread_ = nullptr;
        // A std::function must be copyable and a lambda holding a unique_ptr is not, hence the
        // shared_ptr. The members are cleared before print_finished, which may throw.
        std::shared_ptr<PrintJob> done(std::move(job_));
        run_command([this, done] { print_finished(*done); });
    });
    print_thread_->start();
}

// Handles the three endings: a message in failure, an exception in fault, or success with the text
// in done. The cursor and the print state are reset in all three, so the rethrow has to come last.
void FileLists::print_finished(const PrintJob& job) {
    if (!job.failure.empty()) {
        report_on_the_spot(job.failure.c_str(), true);
    } else if (!job.fault) {
        fill();
        set_status_text(job.done.c_str());
    }
    set_busy_cursor(false);
    if (on_print_state_) {
        on_print_state_(false);
    }
    if (job.fault) {
        std::rethrow_exception(job.fault);  // to the outermost level of the caller
    }
}

// Works for both lists; dir must be the folder that list was filled from. On failure the row stays
// and the reason is shown.
void FileLists::delete_selected(Alistbox& list, const dsstring& dir) {
    dsstring name;
    int index = list.selected_text(name);
    if (index < 0 || dir.length() == 0) {
        return;
    }
    dsstring path = joined(dir, name);
    if (!alert_yesorno_no_default("%s%s", "Delete file: ", path.c_str())) {
        return;
    }
    trace_label_text("Attempting to delete ", path.c_str());
    Status removed = remove_file(path.c_str());
    if (removed) {
        trace_label_text("Deleted: ", path.c_str());
        list.delete_item(index);
        // The next file is never selected in its place: a second Delete does nothing.
        list.clear_selection();
        return;
    }
    alert_text(delete_failure_text(removed.error()));
}

void FileLists::view_selected_printout() {
    dsstring name;
    if (print_running() || printouts_.selected_text(name) < 0) {
        return;
    }
    dsstring path = joined(printout_dir_, name);
    try {
        QFile file(local(path.c_str()));
        check_exception_format(file.open(QIODevice::ReadOnly), EXC_general,
                               "Failure opening file: %s", path.c_str());
        // Checked before readAll so that an oversized file is not loaded into memory. Exactly 16
        // MiB, 16777216 bytes, is still shown.
        check_exception_format(file.size() <= kMaxViewedFileSize, EXC_general,
                               "File too large to show: %s", path.c_str());
        QByteArray text = file.readAll();
        ViewerWindow* viewer = open_viewer(local(name.c_str()), text);
        const std::string base = record_base_of(name.c_str());
        RecordFolders folders;
        folders.records = record_dir_.c_str();
        const std::string pdf_dir = effective_pdf_directory();
        if (!pdf_dir.empty()) {
            folders.pdfs = folder_with_separator(pdf_dir);
            viewer->show_pdf(local(pdf_path(folders, base).c_str()));
        }
        // The record that belongs to a printout has the same base name: "A.txt" goes with "A.pat".
        // Without that file the viewer gets no print handler.
        QByteArray record = QByteArray::fromStdString(base + kRecordExtension);
        if (QFileInfo::exists(local(record_dir_.c_str()) + local(record.constData()))) {
            // Prints afresh from the record, not from the text on show. The options are asked for
            // when the handler runs, so changes made while the viewer is open count.
            viewer->set_print_handler([this, record] {
                print_file(record, options_source_ ? options_source_() : OptionValues{});
            });
        }
    } catch (const Anexception& failure) {
        report_on_the_spot(failure.message, false);
    }
}

// Uses the same print routine as a real print but on the window's thread, with the text file as
// its one destination.
void FileLists::view_selected_chart() {
    dsstring name;
    if (print_running() || records_.selected_text(name) < 0) {
        return;
    }
    set_busy_cursor(true);
    try {
        const Anappdefinition& app = load_record(joined(record_dir_, name), *record_);
        set_status_text("Generating printout...");
        // The chart goes through the text-file device into a private scratch file, which
        // goes away with the directory.
        QTemporaryDir scratch;
        check_exception_format(scratch.isValid(), EXC_text_file_open,
                               "%s: Failure opening text file for printing: %s",
                               QDir::tempPath().toLocal8Bit().constData(),
                               scratch.errorString().toLocal8Bit().constData());
        QByteArray scratch_path = scratch.filePath(QStringLiteral("chart.txt")).toLocal8Bit();
        print_patient_record_to(*record_, app, scratch_path.constData(), false);
        QFile file(QString::fromLocal8Bit(scratch_path));
        check_exception_format(file.open(QIODevice::ReadOnly), EXC_text_file_open,
                               "%s: Failure opening text file for printing: %s",
                               scratch_path.constData(),
                               file.errorString().toLocal8Bit().constData());
        // Read in full here, because the scratch directory and its file are removed at the end of
        // this block.
        QByteArray text = file.readAll();
        set_status_text("");
        ViewerWindow* viewer =
            open_viewer(QStringLiteral("Chart: %1").arg(local(name.c_str())), text);
        QByteArray record(name.c_str());
        viewer->set_print_handler([this, record] {
            print_file(record, options_source_ ? options_source_() : OptionValues{});
        });
    } catch (const Anexception& failure) {
        // Passes true, unlike the printout view, since a progress text may be showing. It also
        // resets the cursor, so the return skips nothing.
        report_on_the_spot(failure.message, true);
        return;
    }
    set_busy_cursor(false);
}

// Removes the record file alone; a printout made from it stays in its folder and list.
void FileLists::delete_selected_record() {
    delete_selected(records_, record_dir_);
}

void FileLists::delete_selected_printout() {
    delete_selected(printouts_, printout_dir_);
}

}  // namespace talvo
