// Saving a patient-record file without losing an earlier one. Two encounters can give the
// same file name (two "UNKNOWN MALE" patients, or names that differ only in letters the
// file name cannot hold): the earlier file is then kept under "NAME ID1 ID2 (N).pat", the
// first free N from 2, with its printout and its PDF renamed alike, and the new record takes
// the plain name. A file that already holds the record's bytes is the same record and is
// left as it is.
#pragma once

#include <cstddef>
#include <string>

#include "records/arecord.h"

namespace talvo {

// Where a record's printouts lie beside its patient-record file: the printout directory
// (BASE.txt) and the PDF directory (BASE.pdf), each ending with '/' or empty for none.
struct RecordCompanions {
    std::string printoutDir;
    std::string pdfDir;
};

struct SavedRecord {
    bool written = false;  // false: the file already held exactly these bytes
    std::string keptName;  // the earlier file's new name ("NAME ID1 ID2 (2).pat"), or empty
};

// Saves rec as dir + file_name (dir ends with '/' or is empty; file_name ends with ".pat").
// Holding the lock of dir (DirectoryLock) for the check and the renames: when the file holds
// other bytes it is renamed, never over another file, to the first " (N)" name from 2 that
// none of the three files takes, its companions with it; then the record is written under a
// temporary name, synced and renamed into place. Throws Anexception code 0 "Failure writing
// file: PATH (REASON)" when the record cannot be saved; an earlier file is never lost.
SavedRecord save_patient_record(const Arecord& rec, const std::string& dir,
                                const std::string& file_name, const RecordCompanions& companions);

// Whether the regular file at path holds exactly the count bytes at bytes.
bool file_holds_bytes(const std::string& path, const void* bytes, std::size_t count);

// The file name without its extension ("NAME ID1 ID2" from "NAME ID1 ID2.pat"): the base that
// a record's printout and PDF share.
std::string file_base_name(const std::string& file_name);

// "NAME ID1 ID2 (N).EXT" from "NAME ID1 ID2.EXT": the numbered name, cut at the end of its
// base so that it is at most longest bytes.
std::string numbered_file_name(const std::string& file_name, int n, std::size_t longest);

}  // namespace talvo
