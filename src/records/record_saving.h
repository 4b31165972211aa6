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

// What saving a record under a plain base will do: nothing (the file holds its bytes), or keep
// what holds the name under keptBase by the moves, then write the record.
struct SavePlan {
    std::string base;
    bool same = false;  // the record's file holds exactly its bytes already
    std::string keptBase;
    std::vector<FileMove> moves;
};

// Looks at base's files in folders, holding lock (taken on folders), and plans the saving of
// rec. Throws Anexception code 0 "Failure writing file: PATH (no free numbered name ...)".
SavePlan plan_save(const RecordFolderLock& lock, const Arecord& rec, const RecordFolders& folders,
                   const std::string& base);

// Carries the plan out, holding lock: keeps what holds the name (record_folder_lock.h), then
// writes the record under a temporary name, syncs it and renames it into place. Throws
// Anexception code 0 "Failure writing file: PATH (REASON)" when the record cannot be saved;
// an earlier file is never lost or replaced.
SavedRecord carry_out_save(const RecordFolderLock& lock, const Arecord& rec,
                           const RecordFolders& folders, const SavePlan& plan);

// plan_save and carry_out_save in one.
SavedRecord save_patient_record(const RecordFolderLock& lock, const Arecord& rec,
                                const RecordFolders& folders, const std::string& base);

// Whether the regular file at path holds exactly the count bytes at bytes (never through a
// symbolic link or a special file).
bool file_holds_bytes(const std::string& path, const void* bytes, std::size_t count);

}  // namespace talvo
