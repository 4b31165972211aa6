// The desktop's record folders as its configuration sets them: PatientRecordDir for the
// records, PrintoutDir for their printouts, and the PDF folder (PdfDir, or TALVO_PRINT_TO_PDF)
// for the charts printed as PDF files.
#pragma once

#include "records/record_files.h"

namespace talvo {

// Throws as the configuration store does when no install directory or INI file is found.
RecordFolders configured_record_folders();

// Whether the folder of the file at path is the configured records folder (the same
// directory, however it is written).
bool in_records_folder(const RecordFolders& folders, const std::string& path);

}  // namespace talvo
