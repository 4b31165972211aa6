// Saving a patient-record file without losing an earlier one. Two encounters can give the
// same base name (two "UNKNOWN MALE" patients, names that differ only in letters a file name
// cannot hold, records of two handhelds in one folder): the earlier record is then kept under
// "NAME ID1 ID2 (N)", the first N from 2 that none of its three files (record_files.h) takes,
// its printout and its PDF with it, and the new record takes the plain name. A printout or
// PDF without its record is an earlier patient's too and is kept the same way. A file that
// already holds the record's bytes is the same record and is left as it is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/arecord.h"
#include "records/record_files.h"
#include "records/record_folder_lock.h"

namespace talvo {

struct SavedRecord {
    std::string base;                     // the name the record's three files take
    bool written = false;                 // false: the file already held exactly these bytes
    std::string keptRecord;               // the earlier record's new file name, or empty
    std::vector<std::string> keptOthers;  // printouts and PDFs kept without a record (names)
};

// Saves rec under the plain base base in folders, holding lock (taken on folders): keeps
// what holds the name (above), then writes the record under a temporary name, syncs it and
// renames it into place. Throws Anexception code 0 "Failure writing file: PATH (REASON)"
// when the record cannot be saved; an earlier file is never lost or replaced.
SavedRecord save_patient_record(const RecordFolderLock& lock, const Arecord& rec,
                                const RecordFolders& folders, const std::string& base);

// Whether the regular file at path holds exactly the count bytes at bytes (never through a
// symbolic link or a special file).
bool file_holds_bytes(const std::string& path, const void* bytes, std::size_t count);

}  // namespace talvo
