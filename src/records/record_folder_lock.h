// The lock of a records folder. Whoever claims a record's name, keeps an earlier record,
// saves, prints or reads the record journal holds it, so that a record's three files always
// belong to one record, whatever number of syncs and reprints run at once. Taking it first
// finishes the keeping of an earlier record that a killed run left half done, so every holder
// finds each base's files together.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/file_lock.h"
#include "platform/status.h"
#include "records/record_files.h"

namespace talvo {

// The note of a keeping in progress, in the records folder: one "FROM<TAB>TO" line for each
// file that moves.
inline constexpr const char* kKeepingNoteName = ".talvo-keeping";

class RecordFolderLock {
  public:
    // Waits for the lock of folders.records and takes it, then finishes a keeping left half
    // done (keep_in_progress below). Fails when the lock cannot be taken or the keeping not
    // finished; the lock is then not held.
    Status acquire(const RecordFolders& folders);
    void release() { lock_.release(); }
    bool held() const { return lock_.held(); }

  private:
    DirectoryLock lock_;
};

// One file of a keeping: from its plain name to its numbered one.
using FileMove = std::pair<std::string, std::string>;

// Moves each file of moves, in order, to its new name, never over another file: the note is
// written first and removed last, so a kill anywhere leaves a keeping that the next holder of
// the lock finishes. A move that fails undoes the ones made before it and returns the
// failure. The caller holds the folder's lock.
Status keep_files(const RecordFolders& folders, const std::vector<FileMove>& moves);

}  // namespace talvo
