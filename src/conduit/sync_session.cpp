#include "conduit/sync_session.h"

#include <string>

#include "base/bounded_format.h"
#include "conduit/conduit_state.h"
#include "conduit/record_upload.h"
#include "conduit/sync_errors.h"
#include "conduit/sync_outcome.h"
#include "conduit/template_check.h"
#include "conduit/template_download.h"
#include "handheld/conduit_api.h"
#include "handheld/sync_faults.h"
#include "platform/stale_temporaries.h"
#include "printout/print_settings.h"
#include "support/config.h"
#include "support/trace.h"

namespace talvo {
namespace {

// A download cut short leaves the handheld without a usable template: the user is told, and
// the HotSync log says so, since the handheld must not chart until the next sync repairs it.
void report_download_failure(const char* database, SyncResult result) {
    const char* name = sync_result_name(result);
    char code[32];
    if (name == nullptr) {
        format_bounded(code, sizeof code, "code %d", static_cast<int>(result));
        name = code;
    }
    char message[kTextBufferSize];
    format_bounded(message, sizeof message,
                   "Template download to the Palm failed at %s (%s).\n"
                   "HotSync again before charting: the template will be downloaded again.",
                   database, name);
    char entry[kTextBufferSize];
    format_bounded(entry, sizeof entry, "TALVO: template download failed at %s (%s)", database,
                   name);
    report_sync_failure(message, entry);
}

// What a killed sync left in the desktop's folders (temporary files of records, printouts,
// PDFs and archived templates) is removed before this one writes there. The lock each live
// writer holds on its temporary keeps it safe, so no lock file is left in the folders.
void remove_stale_temporaries_of_desktop() {
    dsstring records;
    config_get_patient_record_dir(records);
    dsstring printouts;
    config_get_printout_dir(printouts);
    dsstring archive;
    config_get_template_archive_dir(archive);
    for (const std::string& dir : {std::string(records.c_str()), std::string(printouts.c_str()),
                                   std::string(archive.c_str()), effective_pdf_directory()}) {
        if (dir.empty()) {
            continue;
        }
        Status cleaned = remove_stale_temporaries_locked(dir);
        if (!cleaned) {
            trace_printf("Leftovers of an earlier run not removed: %s\n",
                         cleaned.message().c_str());
        }
    }
}

void download_template() {
    trace_line("write_cc_db...");
    SyncResult result = write_cc_db();
    if (result != SYNCERR_NONE) {
        report_download_failure("MD-cc0-Vsk1", result);
    }
    trace_line("write_appdef_db...");
    SyncResult app_result = write_appdef_db();
    if (app_result != SYNCERR_NONE && result == SYNCERR_NONE) {
        report_download_failure("MD-app0-Vsk1", app_result);
        result = app_result;
    }
    trace_line("write_field_db...");
    SyncResult field_result = write_field_db();
    if (field_result != SYNCERR_NONE && result == SYNCERR_NONE) {
        report_download_failure("MD-fld0-Vsk1", field_result);
        result = field_result;
    }
    trace_line("Done sending databases");
    sync_outcome().templateDownloaded = result == SYNCERR_NONE;
}

}  // namespace

void run_sync_session() {
    const ConduitOptions& options = conduit_state().options;
    remove_stale_temporaries_of_desktop();
    if (!is_template_archived()) {
        archive_template();
    }
    if (options.uploadModifiedRecords != 0 || options.uploadAllRecords != 0) {
        upload_patient_records();
    }
    read_handheld_template_info();
    if (decide_template_download()) {
        sync_outcome().downloadWanted = true;
        download_template();
    }
}

}  // namespace talvo
