#include "conduit/record_upload.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/bounded_format.h"
#include "base/terminal_text.h"
#include "conduit/conduit_state.h"
#include "conduit/handheld_marks.h"
#include "conduit/handheld_records.h"
#include "conduit/record_journal.h"
#include "conduit/sync_errors.h"
#include "conduit/sync_outcome.h"
#include "handheld/conduit_api.h"
#include "handheld/sync_faults.h"
#include "platform/crash_point.h"
#include "platform/file_functions.h"
#include "printout/print_patient_record.h"
#include "printout/print_settings.h"
#include "printout/record_folders.h"
#include "records/handheld_databases.h"
#include "records/patient_record.h"
#include "records/record_files.h"
#include "records/record_folder_lock.h"
#include "records/record_saving.h"
#include "support/alert.h"
#include "support/config.h"
#include "support/failure.h"
#include "support/trace.h"
#include "templates/template_selection.h"

namespace talvo {
namespace {

// Attempts at reading the next modified record before the handheld is taken to be broken:
// one more than the database holds, and never fewer than this.
constexpr std::int32_t kMinModifiedReads = 500;

constexpr std::uint8_t kReadWriteMode = SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SHOW_PRIVATE;

// What the upload phase keeps from one record to the next.
struct UploadRun {
    RecordFolders folders;
    RecordJournal journal;
    bool printerDown = false;    // the printer failed once: the rest of the sync prints to file
    bool journalFailed = false;  // told once
};

void start_run(UploadRun& run) {
    run.folders = configured_record_folders();
}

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

// The name of a Sync Manager result, or "code N".
std::string result_name(SyncResult result) {
    const char* name = sync_result_name(result);
    return name != nullptr ? std::string(name) : "code " + std::to_string(result);
}

// "CODE_NAME: what the layer had to tell", or the code's name alone.
std::string result_detail(SyncResult result) {
    std::string detail = result_name(result);
    const char* more = TalvoSyncLastError();
    if (more != nullptr && more[0] != '\0') {
        detail += ": ";
        detail += more;
    }
    return escape_control_bytes(detail);
}

// A Sync Manager call that failed during the upload: the user is told what is left undone.
void report_sync_call_failure(const char* operation, SyncResult result, const char* consequence) {
    trace_sync_error(operation, result);
    std::string detail = result_detail(result);
    report_sync_failure(
        std::string("The Palm's patient records could not be uploaded whole: ") + operation +
            " failed (" + detail + ").\n" + consequence,
        std::string("TALVO: ") + operation + " failed (" + detail + "); " + consequence);
}

// One record that did not go through: which one (patient and file) and why.
std::int32_t record_failed(std::int32_t result, const std::string& patient, const std::string& file,
                           const std::string& why) {
    std::string who = patient.empty() ? std::string("a record without a name") : patient;
    std::string where = file.empty() ? std::string() : " (" + file + ")";
    report_sync_failure("Patient record of " + who + where + " not done: " + why +
                            "\nIt stays marked on the Palm for the next HotSync.",
                        "TALVO: record of " + who + where + " not done: " + why);
    ++sync_outcome().keptOnHandheld;
    return result;
}

// A saved record that is not a valid patient record: the trace, the user and the HotSync log
// are told which file it is and why it was not printed; its marks stay on the handheld.
void report_unprintable_record(const char* path, const char* file_name, const char* reason) {
    trace_printf("Not printed, not a valid patient record (%s): %s\n", reason, path);
    char message[kTextBufferSize];
    format_bounded(
        message, sizeof message,
        "A patient record was saved but not printed: it is not a valid patient record (%s).\n"
        "It stays marked on the Palm and is uploaded again at the next HotSync.\n"
        "Saved as: %s",
        reason, file_name);
    char entry[kTextBufferSize];
    format_bounded(entry, sizeof entry,
                   "TALVO: record saved but not printed, not a valid patient record (%s): %s",
                   reason, file_name);
    report_sync_failure(message, entry);
    ++sync_outcome().keptOnHandheld;
}

bool is_printer_failure(std::int32_t code) {
    return code == EXC_printer_init || code == EXC_page_setup;
}

// Prints the saved record on the destinations in wanted, under the names of its files; the
// destinations it went to. A failing printer is told once, and the rest of the sync prints to
// file only; any other failure is left in failure for the caller to tell.
unsigned print_record(UploadRun& run, const Arecord& record, const Anappdefinition& app,
                      const std::string& base, unsigned wanted, std::string& failure) {
    const std::string printout = printout_path(run.folders, base);
    auto print_on = [&](unsigned destinations) {
        bool to_file = (destinations & kPrintedToFile) != 0;
        bool to_printer = (destinations & kPrintedToPrinter) != 0;
        trace_printf("Printing patient record...\n");
        if (to_file) {
            trace_label_text("Print file name: ", printout.c_str());
        }
        print_patient_record_to(record, app, to_file ? printout.c_str() : "", to_printer,
                                base.c_str());
        trace_printf("Done printing patient record.\n");
    };
    std::string printer_failure;
    try {
        print_on(wanted);
        return wanted;
    } catch (const Anexception& e) {
        if ((wanted & kPrintedToPrinter) == 0 || !is_printer_failure(e.code)) {
            failure = e.message;
            return 0;
        }
        printer_failure = escape_control_bytes(e.message);
    }
    run.printerDown = true;
    report_sync_failure("The printer failed: " + printer_failure +
                            ".\nThe rest of this HotSync saves the records and prints them to "
                            "file only; the charts not printed on paper stay marked on the Palm "
                            "and are printed at the next HotSync.",
                        "TALVO: printer failed (" + printer_failure +
                            "); the rest of this HotSync prints to file only");
    unsigned rest = wanted & ~static_cast<unsigned>(kPrintedToPrinter);
    if (rest == 0) {
        return 0;
    }
    try {
        print_on(rest);
        return rest;
    } catch (const Anexception& e) {
        failure = e.message;
    }
    return 0;
}

// The journal is the only memory of what was printed: when it cannot be read or written, the
// sync is not complete (told once), though every record is still saved.
void journal_failed(UploadRun& run, const Status& status, const std::string& what) {
    if (run.journalFailed) {
        return;
    }
    run.journalFailed = true;
    const std::string detail = escape_control_bytes(status.message());
    report_sync_failure("The record journal could not be " + what + ": " + detail +
                            ".\nThe records are saved; charts may be printed again at the next "
                            "HotSync.",
                        "TALVO: record journal not " + what + " (" + detail + ")");
}

void append_to_journal(UploadRun& run, std::uint64_t digest, const std::string& file_name,
                       unsigned printed) {
    if (Status written = run.journal.append(digest, file_name, printed); !written) {
        journal_failed(run, written, "written");
    }
    crash_point("journal line written");
}

// Where a record lies in the records folder and the destinations it has gone to.
struct PlacedRecord {
    std::string base;
    unsigned printed = 0;
};

// The file the journal names that still holds the record's bytes; false when none does.
bool find_saved(const UploadRun& run, std::uint64_t digest, const Arecord& record,
                PlacedRecord& placed) {
    for (const JournalEntry& entry : run.journal.holding(digest)) {
        if (file_holds_bytes(run.folders.records + entry.fileName, record.image(),
                             record.total_size())) {
            placed.base = record_base_of(entry.fileName);
            placed.printed = entry.printed;
            return true;
        }
    }
    return false;
}

// The earlier record about to be kept under a numbered name takes its journal line with it
// before anything moves: once the keeping is noted it is finished even after a kill, so the
// line is true from then on.
void journal_kept_record(UploadRun& run, const SavePlan& plan) {
    const std::string from = record_path(run.folders, plan.base);
    for (const auto& [moved_from, moved_to] : plan.moves) {
        if (moved_from != from) {
            continue;
        }
        std::string kept_bytes;
        if (!read_regular_file(from, Arecord::kImageSize, kept_bytes)) {
            return;
        }
        std::uint64_t kept_digest = record_digest(kept_bytes.data(), kept_bytes.size());
        unsigned kept_printed = 0;
        const JournalEntry* before = run.journal.of_file(plan.base + kRecordExtension);
        if (before != nullptr && before->digest == kept_digest) {
            kept_printed = before->printed;
        }
        append_to_journal(run, kept_digest, plan.keptBase + kRecordExtension, kept_printed);
    }
}

// The HotSync log tells where an earlier record and any printout without its record went.
void note_kept(const SavedRecord& saved) {
    if (!saved.keptRecord.empty()) {
        std::string entry = "TALVO: an earlier record of the same name was kept as " +
                            escape_control_bytes(saved.keptRecord);
        trace_printf("%s\n", entry.c_str());
        add_hotsync_log_entry(entry, slText);
    }
    for (const std::string& other : saved.keptOthers) {
        std::string entry =
            "TALVO: an earlier printout of the same name, without its record, was kept as " +
            escape_control_bytes(other);
        trace_printf("%s\n", entry.c_str());
        add_hotsync_log_entry(entry, slText);
    }
}

// Saves the record under its plain name (keeping an earlier one), unless the journal names a
// file that holds it already. kRecordDone, or the failure told.
std::int32_t place_record(UploadRun& run, const RecordFolderLock& lock, const Arecord& record,
                          std::uint64_t digest, const std::string& patient, PlacedRecord& placed) {
    if (find_saved(run, digest, record, placed)) {
        trace_printf("Record already saved as: %s\n",
                     record_path(run.folders, placed.base).c_str());
        return kRecordDone;
    }
    const std::string base = plain_record_base(record, run.folders);
    const std::string file_name = base + kRecordExtension;
    trace_printf("Saving record to file: %s\n", record_path(run.folders, base).c_str());
    SavedRecord saved;
    try {
        SavePlan plan = plan_save(lock, record, run.folders, base);
        journal_kept_record(run, plan);
        saved = carry_out_save(lock, record, run.folders, plan);
    } catch (const Anexception& e) {
        trace_line("Failed opening file.");
        return record_failed(kRecordNotSaved, patient, file_name,
                             std::string("not saved: ") + e.message);
    }
    note_kept(saved);
    if (saved.written) {
        ++sync_outcome().recordsSaved;
    }
    placed.base = base;
    const JournalEntry* known = run.journal.of_file(file_name);
    placed.printed = known != nullptr && known->digest == digest ? known->printed : 0;
    append_to_journal(run, digest, file_name, placed.printed);
    return kRecordDone;
}

// Prints the placed record on the destinations it has not gone to yet; its per-record result.
std::int32_t print_placed(UploadRun& run, const Arecord& record, std::uint64_t digest,
                          const std::string& patient, const PlacedRecord& placed) {
    SyncOutcome& outcome = sync_outcome();
    const std::string file_name = placed.base + kRecordExtension;
    const std::string path = record_path(run.folders, placed.base);
    const ConduitOptions& options = conduit_state().options;
    unsigned wanted = (options.printToFile != 0 ? kPrintedToFile : 0u) |
                      (options.printToPrinter != 0 ? kPrintedToPrinter : 0u);
    if (wanted == 0) {
        return kRecordDone;
    }
    unsigned missing = wanted & ~placed.printed;
    if (missing == 0) {
        trace_printf("Already saved and printed: %s\n", path.c_str());
        ++outcome.alreadyDone;
        return kRecordDone;
    }
    if (run.printerDown && (missing & kPrintedToPrinter) != 0) {
        missing &= ~static_cast<unsigned>(kPrintedToPrinter);
        trace_printf("Printer failed earlier in this HotSync, not printing on it: %s\n",
                     path.c_str());
    }
    unsigned printed = 0;
    std::string failure;
    std::int32_t result = kRecordDone;
    if (missing != 0) {
        const Anappdefinition* app = nullptr;
        try {
            app = find_template_for_record(record);
        } catch (const Anexception& e) {
            failure = std::string("its template cannot be compiled: ") + e.message;
        } catch (const Anassertion_failure& e) {
            failure = std::string("its template cannot be compiled: ") + e.message;
        }
        if (app == nullptr && failure.empty()) {
            trace_printf("Couldn't find appdef for patient record.\n");
            return record_failed(kRecordNoTemplate, patient, file_name,
                                 "saved, not printed: no template of its time stamp " +
                                     std::to_string(template_timestamp(record)));
        }
        if (app != nullptr) {
            try {
                printed = print_record(run, record, *app, placed.base, missing, failure);
            } catch (const Anassertion_failure& e) {
                // The record's data does not fit its template (a chief complaint it lacks).
                failure = e.message;
            }
        }
        if (printed != 0) {
            ++outcome.recordsPrinted;
            append_to_journal(run, digest, file_name, placed.printed | printed);
        }
        if (printed != missing) {
            if (!failure.empty()) {
                return record_failed(kRecordPrintFailed, patient, file_name,
                                     "saved, not printed: " + escape_control_bytes(failure));
            }
            result = kRecordPrinterFailed;
        }
    }
    if ((wanted & ~(placed.printed | printed)) != 0) {
        // Left for the printer that failed earlier: the marks stay, the next sync prints it.
        ++outcome.keptOnHandheld;
        return kRecordPrinterFailed;
    }
    return result;
}

std::int32_t process_record(UploadRun& run, const std::uint8_t* image, std::uint32_t byte_count) {
    SyncOutcome& outcome = sync_outcome();
    // The handheld's bytes are checked before any of them is read as a record.
    const char* problem = handheld_record_problem(image, byte_count);
    if (problem != nullptr) {
        trace_printf("Not a valid patient record: %s\n", problem);
        return record_failed(kRecordNotARecord, "", "",
                             std::string("not a valid record (") + problem + "), not saved");
    }
    auto record = std::make_unique<Arecord>();
    record->assign_image(image, byte_count);
    const std::string patient = escape_control_bytes(patient_name(*record));
    trace_printf("Patient name: %s\n", patient.c_str());

    if (record_format_version(*record) > kMaxRecordFormatVersion) {
        alert_text("Found record created with newer program\n Conduit must be upgraded");
        add_hotsync_log_entry(
            "TALVO: record of " + patient + " not saved: made by a newer handheld program",
            slSyncError);
        ++outcome.failures;
        ++outcome.keptOnHandheld;
        return kRecordTooNew;
    }

    // From the journal's look-up to its last line, the record's name, its saving and its
    // printing belong to this sync alone: another sync into the folder waits, and then finds
    // the record saved and printed.
    RecordFolderLock lock;
    if (Status locked = lock.acquire(run.folders); !locked) {
        return record_failed(
            kRecordNotSaved, patient, "",
            "not saved: Failure writing file: " +
                escape_control_bytes(run.folders.records + " (" + locked.message() + ")"));
    }
    if (Status read = run.journal.refresh(run.folders.records); !read) {
        journal_failed(run, read, "read");
    } else if (Status compacted = run.journal.compact_if_due(); !compacted) {
        journal_failed(run, compacted, "written");
    }
    const std::uint64_t digest = record_digest(record->image(), record->total_size());
    PlacedRecord placed;
    if (std::int32_t placing = place_record(run, lock, *record, digest, patient, placed);
        placing != kRecordDone) {
        return placing;
    }

    // Saved, but its field data would be read from the patient's own slots: not printed.
    std::string layout = patient_layout_problem(*record);
    if (!layout.empty()) {
        const std::string file_name = placed.base + kRecordExtension;
        report_unprintable_record(record_path(run.folders, placed.base).c_str(), file_name.c_str(),
                                  layout.c_str());
        return kRecordNotPrintable;
    }
    return print_placed(run, *record, digest, patient, placed);
}

// A record larger than the record buffer cannot be handed over: it is named by its place in
// the database and its size, and stays on the handheld.
void skip_too_large(const char* operation, SyncResult result, const SyncRecordInfo& info) {
    trace_sync_error(operation, result);
    record_failed(kRecordTooLarge, "", "",
                  "record #" + std::to_string(info.index) + " of " +
                      std::to_string(info.byte_count) + " bytes is larger than the " +
                      std::to_string(kRecordBufferSize) + "-byte record buffer");
}

// Reads every record by index; a record too large for the buffer is skipped, any other
// failed read stops the phase (false).
bool upload_all(ConduitState& state, UploadRun& run, std::uint16_t count, bool& all_done) {
    trace_printf("Uploading ALL patient records...\n");
    for (std::uint16_t index = 0; index < count; ++index) {
        SyncRecordInfo info = record_request(state);
        info.index = index;
        SyncResult result = SyncReadRecordByIndex(&info);
        ++sync_outcome().recordsRead;
        if (result == SYNCERR_LOCAL_BUFF_TOO_SMALL) {
            skip_too_large("SyncReadRecordByIndex", result, info);
            all_done = false;
            continue;
        }
        if (result != SYNCERR_NONE) {
            --sync_outcome().recordsRead;
            report_sync_call_failure("SyncReadRecordByIndex", result,
                                     "the records not read stay marked on the Palm");
            return false;
        }
        trace_uploaded(index);
        all_done = process_record(run, state.recordBuffer.data(), info.byte_count) == kRecordDone &&
                   all_done;
    }
    return true;
}

// Reads the modified records until none is left; false when a read failed.
bool upload_modified(ConduitState& state, UploadRun& run, std::uint16_t count, bool& all_done) {
    check_assertion(state.options.uploadModifiedRecords != 0, "UploadModifiedRecords false");
    trace_printf("Uploading modified patient records...\n");
    const std::int32_t max_attempts = std::max<std::int32_t>(kMinModifiedReads, count + 1);
    std::int32_t attempts = 0;
    for (;;) {
        ++attempts;
        check_assertion(attempts <= max_attempts, "Too many records in palm device.");
        SyncRecordInfo info = record_request(state);
        SyncResult result = SyncReadNextModifiedRec(&info);
        if (result == SYNCERR_NOT_FOUND) {
            return true;
        }
        ++sync_outcome().recordsRead;
        if (result == SYNCERR_LOCAL_BUFF_TOO_SMALL) {
            skip_too_large("SyncReadNextModifiedRec", result, info);
            all_done = false;
            continue;
        }
        if (result != SYNCERR_NONE) {
            --sync_outcome().recordsRead;
            report_sync_call_failure("SyncReadNextModifiedRec", result,
                                     "the records not read stay marked on the Palm");
            return false;
        }
        trace_uploaded(info.index);
        all_done = process_record(run, state.recordBuffer.data(), info.byte_count) == kRecordDone &&
                   all_done;
    }
}

}  // namespace

SyncResult upload_patient_records() {
    ConduitState& state = conduit_state();
    const bool modified_only = state.options.uploadAllRecords == 0;
    SyncResult result = SyncOpenDatabase(kPatientDatabaseName, 0, &state.db, kReadWriteMode);
    if (result != SYNCERR_NONE) {
        trace_printf("patient_db: Err: Failure opening database\n");
        // A handheld on which nothing was charted yet has no patient database.
        if (result != SYNCERR_NOT_FOUND) {
            report_sync_call_failure("Opening the patient database", result,
                                     "no record was uploaded; they stay on the Palm");
            settle_records_kept_on_handheld(false, -1);
        }
        return result;
    }
    state.dbOpen = true;

    // Whether the handheld's marks are left as they should be: cleared, or none to clear.
    bool marks_cleared = false;
    int records_on_handheld = -1;
    try {
        std::uint16_t count = 0;
        result = SyncGetDBRecordCount(state.db, &count);
        if (result != SYNCERR_NONE) {
            trace_printf("patient_db: Err: SyncGetDBRecordCount failed\n");
            report_sync_call_failure("SyncGetDBRecordCount", result,
                                     "no record was uploaded; they stay on the Palm");
        } else {
            trace_printf("patient_db: Opened patient DB\n");
            trace_printf("patient_db: Record count: %d\n", static_cast<int>(count));
            records_on_handheld = count;
            marks_cleared = count == 0;
            if (count != 0) {
                UploadRun run;
                start_run(run);
                bool all_done = true;
                bool read_all = modified_only ? upload_modified(state, run, count, all_done)
                                              : upload_all(state, run, count, all_done);
                if (read_all) {
                    if (all_done) {
                        trace_line("Resetting sync flags in palm");
                        SyncResult reset = SyncResetSyncFlags(state.db);
                        marks_cleared = reset == SYNCERR_NONE;
                        if (reset != SYNCERR_NONE) {
                            report_sync_call_failure("SyncResetSyncFlags", reset,
                                                     "the records saved stay marked and come "
                                                     "again at the next HotSync");
                        }
                    } else {
                        trace_line("Error processing records, sync flags not reset");
                    }
                }
            }
        }
    } catch (...) {
        // The upload stopped: the database is closed unchanged, and the summary counts the
        // records it leaves marked.
        if (state.dbOpen) {
            SyncDBClose(state.db);
            state.dbOpen = false;
        }
        settle_records_kept_on_handheld(false, records_on_handheld);
        throw;
    }

    result = SyncDBClose(state.db);
    state.dbOpen = false;
    if (result != SYNCERR_NONE) {
        report_sync_call_failure(
            "SyncDBClose", result,
            "the Palm's marks may not be cleared: the records come again at the next HotSync");
    }
    trace_printf("patient_db: database closed\n");
    settle_records_kept_on_handheld(marks_cleared && result == SYNCERR_NONE, records_on_handheld);
    return result;
}

std::int32_t process_patient_record(const std::uint8_t* image, std::uint32_t byte_count) {
    UploadRun run;
    start_run(run);
    return process_record(run, image, byte_count);
}

}  // namespace talvo
