// The upload phase: every patient record of the handheld's patient database (all of them, or
// the ones marked modified) is saved as a patient-record file and printed as a chart. The
// handheld's modified marks are cleared only when every record went through.
#pragma once

#include <cstdint>

#include "handheld/sync_manager.h"
#include "records/arecord.h"

namespace talvo {

inline constexpr const char* kPatientDatabaseName = "MD-pat0-Vsk1";

// Per-record results, OR-ed into the phase result.
enum : std::int32_t {
    kRecordDone = 0,
    kRecordNotSaved = -1,
    kRecordNoTemplate = -2,
    kRecordTooNew = -3,
    // Saved, but not a valid patient record (its field data would begin inside the fixed
    // slots): not printed, and its marks stay so that it comes again.
    kRecordNotPrintable = -4,
};

// The phase. Returns the result of closing the database, or the error of opening it.
SyncResult upload_patient_records();

// Saves and prints one record whose image is the first byte_count bytes of image; the
// per-record result. An image that is not a valid record is not saved (kRecordNotSaved); one
// that is a valid record but not a valid patient record is saved, reported to the user and
// the HotSync log, and not printed (kRecordNotPrintable).
std::int32_t process_patient_record(const std::uint8_t* image, std::uint32_t byte_count);

}  // namespace talvo
