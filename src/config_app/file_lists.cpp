#include "config_app/file_lists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "base/bounded_format.h"
#include "config_app/viewer_window.h"
#include "platform/file_functions.h"
#include "printout/print_patient_record.h"
#include "records/patient_record.h"
#include "support/alert.h"
#include "support/config.h"
#include "support/failure.h"
#include "support/file_helpers.h"
#include "support/trace.h"
#include "templates/template_selection.h"

namespace talvo {
namespace {

// A printout larger than this is not shown.
constexpr qint64 kMaxViewedFileSize = 16 * 1024 * 1024;

// Reports an Anexception that a command handles itself; the program goes on.
void report_on_the_spot(const Anexception& failure, bool clear_status) {
    char message[kTextBufferSize];
    copy_bounded(message, sizeof message, failure.message);
    set_busy_cursor(false);
    alert_text(message);
    if (clear_status) {
        set_status_text("");
    }
    trace_printf("%s\n", message);
}

dsstring joined(const dsstring& dir, const dsstring& name) {
    dsstring path(dir);
    path.append(name);
    return path;
}

}  // namespace

FileLists::FileLists() : record_(std::make_unique<Arecord>()) {}

FileLists::~FileLists() = default;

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

void FileLists::fill_list(Alistbox& list, void (*read_dir)(dsstring&), dsstring& kept,
                          const char* pattern) {
    read_dir(kept);
    dsstring search(kept);
    search.append(pattern);
    std::int32_t size = 0;
    dsstring name;
    for (bool found = find_first_file(size, search.c_str(), name); found;
         found = find_next_file(size, name)) {
        list.add_item(name.c_str());
    }
}

void FileLists::fill() {
    records_.clear();
    printouts_.clear();
    try {
        fill_list(records_, config_get_patient_record_dir, record_dir_, "*.pat");
        fill_list(printouts_, config_get_printout_dir, printout_dir_, "*.txt");
    } catch (const Anexception& failure) {
        report_on_the_spot(failure, false);
    }
}

const Anappdefinition& FileLists::load_record(const dsstring& path) {
    // A file longer than a record image, or one whose header does not describe a valid
    // record of its length, is refused here: nothing is printed from it.
    read_patient_record_file(path.c_str(), *record_);
    trace_label_text("Trying to print patient: ", patient_name(*record_));
    check_exception_format(record_format_version(*record_) <= kMaxRecordFormatVersion, EXC_general,
                           "Record made by a newer program (format version %d): %s",
                           static_cast<int>(record_format_version(*record_)), path.c_str());
    set_status_text("Scanning template...");
    const Anappdefinition* app = find_template_for_record(*record_);
    check_exception(app != nullptr, EXC_general,
                    "Couldn't find matching template for patient record.");
    return *app;
}

void FileLists::print_record_file(const dsstring& path, const dsstring& name,
                                  const OptionValues& options) {
    const Anappdefinition& app = load_record(path);
    set_status_text("Generating printout...");
    print_patient_record(*record_, app, options.print_to_file, options.print_to_printer);
    set_status_text("");
    trace_label_text("Printed: ", name.c_str());
}

void FileLists::print_selected(const OptionValues& options) {
    if (!options.print_to_file && !options.print_to_printer) {
        alert_text("No output destination selected!");
        return;
    }
    dsstring name;
    if (records_.selected_text(name) < 0) {
        return;
    }
    set_busy_cursor(true);
    try {
        print_record_file(joined(record_dir_, name), name, options);
    } catch (const Anexception& failure) {
        report_on_the_spot(failure, true);
        return;
    }
    fill();
    set_busy_cursor(false);
}

void FileLists::delete_selected(Alistbox& list, const dsstring& dir) {
    dsstring name;
    int index = list.selected_text(name);
    if (index < 0) {
        return;
    }
    dsstring path = joined(dir, name);
    if (!alert_yesorno("%s%s", "Delete file: ", path.c_str())) {
        return;
    }
    trace_label_text("Attempting to delete ", path.c_str());
    int error_number = remove_file(path.c_str());
    if (error_number == 0) {
        trace_label_text("Deleted: ", path.c_str());
        list.delete_item(index);
        return;
    }
    alert_text(delete_failure_text(error_number));
}

void FileLists::view_selected_printout() {
    dsstring name;
    if (printouts_.selected_text(name) < 0) {
        return;
    }
    dsstring path = joined(printout_dir_, name);
    try {
        QFile file(QString::fromLocal8Bit(path.c_str()));
        check_exception_format(file.open(QIODevice::ReadOnly), EXC_general,
                               "Failure opening file: %s", path.c_str());
        check_exception_format(file.size() <= kMaxViewedFileSize, EXC_general,
                               "File too large to show: %s", path.c_str());
        QByteArray text = file.readAll();
        open_viewer(QString::fromLocal8Bit(name.c_str()), text);
    } catch (const Anexception& failure) {
        report_on_the_spot(failure, false);
    }
}

void FileLists::view_selected_chart() {
    dsstring name;
    if (records_.selected_text(name) < 0) {
        return;
    }
    set_busy_cursor(true);
    try {
        const Anappdefinition& app = load_record(joined(record_dir_, name));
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
        QByteArray text = file.readAll();
        set_status_text("");
        open_viewer(QStringLiteral("Chart: %1").arg(QString::fromLocal8Bit(name.c_str())), text);
    } catch (const Anexception& failure) {
        report_on_the_spot(failure, true);
        return;
    }
    set_busy_cursor(false);
}

void FileLists::delete_selected_record() {
    delete_selected(records_, record_dir_);
}

void FileLists::delete_selected_printout() {
    delete_selected(printouts_, printout_dir_);
}

}  // namespace talvo
