/*
 * Collects the configured folders for records, printouts and PDF files, and tells whether a file
 * lies in the records folder by comparing device and inode numbers, so that links and other
 * spellings of one directory match.
 */
#include "printout/record_folders.h"

#include <sys/stat.h>

#include "platform/replaced_file.h"
#include "printout/print_settings.h"
#include "support/config.h"

namespace talvo {

RecordFolders configured_record_folders() {
    RecordFolders folders;
    dsstring records;
    config_get_patient_record_dir(records);
    folders.records = records.c_str();
    dsstring printouts;
    config_get_printout_dir(printouts);
    folders.printouts = std::string(printouts.c_str());
    std::string pdfs = effective_pdf_directory();
    // Without a PDF folder, pdfs keeps its initial value.
    if (!pdfs.empty()) {
        folders.pdfs = folder_with_separator(pdfs);
    }
    return folders;
}

bool in_records_folder(const RecordFolders& folders, const std::string& path) {
    const std::string dir = directory_of(path);
    struct stat file_dir {};
    struct stat records {};
    // An empty records path means the current directory; a folder that stat cannot reach gives
    // false.
    return ::stat(dir.c_str(), &file_dir) == 0 &&
           ::stat(folders.records.empty() ? "." : folders.records.c_str(), &records) == 0 &&
           file_dir.st_dev == records.st_dev && file_dir.st_ino == records.st_ino;
}

}  // namespace talvo
