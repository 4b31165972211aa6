// The upload phase: every patient record of the handheld's patient database (all of them, or
// the ones marked modified) is saved as a patient-record file and printed as a chart. The
// handheld's modified marks are cleared only when every record went through.
//
// One record never blocks the others: a record that cannot be read, saved, understood or
// printed gets its own result, the user is told which record and why, and the upload goes
// on with the next one. An earlier file of the same name is kept (records/record_saving.h),
// and a record already saved and printed at an earlier sync is neither saved nor printed
// again (conduit/record_journal.h).
#pragma once

#include <cstdint>

#include "handheld/sync_manager.h"
#include "records/arecord.h"

namespace talvo {

// Per-record results. Any result but kRecordDone keeps the handheld's modified marks.
enum : std::int32_t {
    kRecordDone = 0,
    kRecordNotSaved = -1,    // the patient-record file could not be written
    kRecordNoTemplate = -2,  // saved; no template matches its time stamp
    kRecordTooNew = -3,      // made by a newer handheld program: not saved
    // Saved, but not a valid patient record (its field data would begin inside the fixed
    // slots): not printed.
    kRecordNotPrintable = -4,
    kRecordNotARecord = -5,     // its bytes are not a valid record image: not saved
    kRecordPrinterFailed = -6,  // saved (and printed to file when set); not on the printer
    kRecordPrintFailed = -7,    // saved; template selection or the printout failed
    kRecordTooLarge = -8,       // larger than the record buffer: not handed over
};

// The phase. Returns the result of closing the database, or the error of opening it.
SyncResult upload_patient_records();

// Saves and prints one record whose image is the first byte_count bytes of image; the
// per-record result. The upload phase's journal and printer state are used when the phase
// is running, fresh ones otherwise.
std::int32_t process_patient_record(const std::uint8_t* image, std::uint32_t byte_count);

}  // namespace talvo
