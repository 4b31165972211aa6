#include "conduit/record_upload.h"

#include <memory>
#include <string>

#include "base/bounded_format.h"
#include "conduit/conduit_state.h"
#include "conduit/handheld_records.h"
#include "conduit/sync_errors.h"
#include "handheld/conduit_api.h"
#include "platform/file_functions.h"
#include "printout/print_patient_record.h"
#include "records/patient_record.h"
#include "support/alert.h"
#include "support/config.h"
#include "support/failure.h"
#include "support/trace.h"
#include "templates/template_selection.h"

namespace talvo {
namespace {

// Attempts at reading the next modified record before the handheld is taken to be broken.
constexpr std::int32_t kMaxModifiedReads = 500;

constexpr std::uint8_t kReadWriteMode = SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SHOW_PRIVATE;

SyncRecordInfo record_request(ConduitState& state) {
    SyncRecordInfo info{};
    info.db = state.db;
    info.buffer = state.recordBuffer.data();
    info.buffer_size = kRecordBufferSize;
    return info;
}

void trace_uploaded(std::uint16_t index) {
    trace_printf("-------------------- Uploaded Record # %d -----------------\n",
                 static_cast<int>(index));
}

// Reads every record by index; false when a read failed (the phase then stops).
bool upload_all(ConduitState& state, std::uint16_t count, std::int32_t& phase_result) {
    trace_printf("Uploading ALL patient records...\n");
    for (std::uint16_t index = 0; index < count; ++index) {
        SyncRecordInfo info = record_request(state);
        info.index = index;
        SyncResult result = SyncReadRecordByIndex(&info);
        if (result != SYNCERR_NONE) {
            trace_sync_error("SyncReadRecordByIndex", result);
            return false;
        }
        trace_uploaded(index);
        phase_result |= process_patient_record(state.recordBuffer.data(), info.byte_count);
    }
    return true;
}

// Reads the modified records until none is left; false when a read failed.
bool upload_modified(ConduitState& state, std::int32_t& phase_result) {
    check_assertion(state.options.uploadModifiedRecords != 0, "UploadModifiedRecords false");
    trace_printf("Uploading modified patient records...\n");
    std::int32_t attempts = 0;
    for (;;) {
        ++attempts;
        check_assertion(attempts < kMaxModifiedReads, "Too many records in palm device.");
        SyncRecordInfo info = record_request(state);
        SyncResult result = SyncReadNextModifiedRec(&info);
        if (result == SYNCERR_NOT_FOUND) {
            return true;
        }
        if (result != SYNCERR_NONE) {
            trace_sync_error("SyncReadNextModifiedRec", result);
            return false;
        }
        trace_uploaded(info.index);
        phase_result |= process_patient_record(state.recordBuffer.data(), info.byte_count);
    }
}

// A saved record that is not a valid patient record: the trace, the user and the HotSync log
// are told which file it is and why it was not printed; its marks stay on the handheld.
void report_unprintable_record(const char* path, const char* file_name, const char* reason) {
    trace_printf("Not printed, not a valid patient record (%s): %s\n", reason, path);
    alert(
        "A patient record was saved but not printed: it is not a valid patient record (%s).\n"
        "It stays marked on the Palm and is uploaded again at the next HotSync.\n"
        "Saved as: %s",
        reason, file_name);
    char entry[kTextBufferSize];
    format_bounded(entry, sizeof entry,
                   "TALVO: record saved but not printed, not a valid patient record (%s): %s",
                   reason, file_name);
    HotSyncLogAddEntry(entry, slText, 0);
}

}  // namespace

SyncResult upload_patient_records() {
    ConduitState& state = conduit_state();
    SyncResult result = SyncOpenDatabase(kPatientDatabaseName, 0, &state.db, kReadWriteMode);
    if (result != SYNCERR_NONE) {
        trace_printf("patient_db: Err: Failure opening database\n");
        return result;
    }
    state.dbOpen = true;

    std::uint16_t count = 0;
    result = SyncGetDBRecordCount(state.db, &count);
    if (result != SYNCERR_NONE) {
        trace_printf("patient_db: Err: SyncGetDBRecordCount failed\n");
    } else {
        trace_printf("patient_db: Opened patient DB\n");
        trace_printf("patient_db: Record count: %d\n", static_cast<int>(count));
        if (count != 0) {
            std::int32_t phase_result = 0;
            bool read_all = state.options.uploadAllRecords != 0
                                ? upload_all(state, count, phase_result)
                                : upload_modified(state, phase_result);
            if (read_all) {
                if (phase_result == 0) {
                    trace_line("Resetting sync flags in palm");
                    SyncResult reset = SyncResetSyncFlags(state.db);
                    if (reset != SYNCERR_NONE) {
                        trace_sync_error("SyncResetSyncFlags", reset);
                    }
                } else {
                    trace_line("Error processing records, sync flags not reset");
                }
            }
        }
    }

    result = SyncDBClose(state.db);
    state.dbOpen = false;
    if (result != SYNCERR_NONE) {
        trace_sync_error("SyncDBClose", result);
    }
    trace_printf("patient_db: database closed\n");
    return result;
}

std::int32_t process_patient_record(const std::uint8_t* image, std::uint32_t byte_count) {
    // The handheld's bytes are checked before any of them is read as a record.
    const char* problem = handheld_record_problem(image, byte_count);
    if (problem != nullptr) {
        trace_printf("Not a valid patient record: %s\n", problem);
        return kRecordNotSaved;
    }
    auto record = std::make_unique<Arecord>();
    record->assign_image(image, byte_count);

    trace_printf("Patient name: %s\n", patient_name(*record));

    if (record_format_version(*record) > kMaxRecordFormatVersion) {
        alert_text("Found record created with newer program\n Conduit must be upgraded");
        return kRecordTooNew;
    }

    dsstring path;
    config_get_patient_record_dir(path);
    dsstring file_name;
    build_patient_record_file_name(*record, file_name, longest_file_name(path.c_str()));
    path.append(file_name);
    trace_printf("Saving record to file: %s\n", path.c_str());
    // The file is on disk (flushed and renamed into place) before the next record is read,
    // since the handheld's marks are cleared once every record is saved.
    try {
        write_patient_record_file(*record, path.c_str());
    } catch (const Anexception&) {
        trace_line("Failed opening file.");
        return kRecordNotSaved;
    }

    // Saved, but its field data would be read from the patient's own slots: not printed.
    std::string layout = patient_layout_problem(*record);
    if (!layout.empty()) {
        report_unprintable_record(path.c_str(), file_name.c_str(), layout.c_str());
        return kRecordNotPrintable;
    }

    const ConduitOptions& options = conduit_state().options;
    if (options.printToFile == 0 && options.printToPrinter == 0) {
        return kRecordDone;
    }
    trace_printf("Printing patient record...\n");
    const Anappdefinition* app = find_template_for_record(*record);
    if (app == nullptr) {
        trace_printf("Couldn't find appdef for patient record.\n");
        return kRecordNoTemplate;
    }
    print_patient_record(*record, *app, options.printToFile != 0, options.printToPrinter != 0);
    trace_printf("Done printing patient record.\n");
    return kRecordDone;
}

}  // namespace talvo
