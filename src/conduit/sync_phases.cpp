#include "conduit/sync_phases.h"

#include <string>

#include "base/bounded_format.h"
#include "conduit/conduit_state.h"
#include "conduit/current_template_file.h"
#include "conduit/handheld_marks.h"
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
#include "templates/template_databases.h"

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

// Each template database's download and the name the trace gives it.
struct DatabaseDownload {
    const char* traced;
    SyncResult (*write)();
};

DatabaseDownload database_download(TemplateDatabaseKind kind) {
    switch (kind) {
        case TemplateDatabaseKind::chief_complaints:
            return {"write_cc_db...", write_cc_db};
        case TemplateDatabaseKind::app_definition:
            return {"write_appdef_db...", write_appdef_db};
        case TemplateDatabaseKind::fields:
            break;
    }
    // The field database's.
    return {"write_field_db...", write_field_db};
}

// The three databases in download order; a failure ends only its own database, and the
// first one is told.
void download_template() {
    SyncResult result = SYNCERR_NONE;
    for (const TemplateDatabase& db : kTemplateDatabases) {
        const DatabaseDownload download = database_download(db.kind);
        trace_line(download.traced);
        SyncResult written = download.write();
        if (written != SYNCERR_NONE && result == SYNCERR_NONE) {
            report_download_failure(db.name, written);
            result = written;
        }
    }
    trace_line("Done sending databases");
    sync_outcome().templateDownloaded = result == SYNCERR_NONE;
}

}  // namespace

void run_sync_phases() {
    const ConduitOptions& options = conduit_state().options;
    const bool upload = options.uploadModifiedRecords != 0 || options.uploadAllRecords != 0;
    bool uploaded = false;
    try {
        remove_stale_temporaries_of_desktop();
        // Without a readable current template the records are still saved, and printed with
        // their archived templates; only the archive and the download need it.
        const bool current_readable = check_current_template_file();
        if (current_readable && !is_template_archived()) {
            archive_template();
        }
        if (upload) {
            uploaded = true;
            upload_patient_records();
        }
        read_handheld_template_info();
        if (!current_readable) {
            trace_line("Not downloading: the current template cannot be read");
            sync_outcome().templateNotCurrent = true;
            report_handheld_template_not_whole();
            return;
        }
        if (decide_template_download()) {
            sync_outcome().downloadWanted = true;
            download_template();
        } else {
            report_handheld_template_not_whole();
        }
    } catch (...) {
        // Stopped before the upload: every record it would have taken is still marked.
        if (upload && !uploaded) {
            settle_records_kept_on_handheld(false, -1);
        }
        throw;
    }
}

}  // namespace talvo
