/*
 * Fills the handheld's chief-complaint, app-definition and field databases from the compiled
 * template, through the Sync Manager. The three public write functions go through
 * write_template_db, which opens and empties the database, writes its entries one by one and
 * closes it. The steps share one database handle and its dbOpen flag in conduit_state(), so only
 * one database can be in hand at a time, and it has to be prepared before a record is written. The
 * first failing result stops the writing and is what the caller gets, after the close.
 */
#include "conduit/template_download.h"

#include <cstring>

#include "conduit/conduit_state.h"
#include "conduit/sync_errors.h"
#include "support/trace.h"
#include "templates/appdef_records.h"
#include "templates/appdefinition.h"
#include "templates/cc_records.h"
#include "templates/field_record.h"
#include "templates/template_databases.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

// Used to open a database that is already there; one just created is used through the handle
// SyncCreateDB gives back. The last flag lets the conduit see records marked private too.
constexpr std::uint8_t kReadWriteMode = SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SHOW_PRIVATE;

// The lines that name a database in its download's trace: before and after its header is
// written (none after the chief-complaint header) and after the database is closed.
struct DownloadLines {
    const char* writingHeader;
    const char* wroteHeader;
    const char* closed;
};

DownloadLines download_lines(TemplateDatabaseKind kind) {
    switch (kind) {
        case TemplateDatabaseKind::chief_complaints:
            return {"Attempting download of theCCHeaderRecord 0...\n", nullptr,
                    "cc_db: database closed\n"};
        case TemplateDatabaseKind::app_definition:
            return {"Attempting download of theAppDefHeaderRecord...\n",
                    "Wrote theAppDefHeaderRecord!\n", "app_db: database closed\n"};
        case TemplateDatabaseKind::fields:
            break;
    }
    // The field database's.
    return {"Attempting download of theFieldHeaderRecord0...\n", "Wrote theFieldHeaderRecord!\n",
            "field_db: database closed\n"};
}

// Traces which record is about to be written.
void trace_writing(const Anappdefinition& app, const DownloadLines& lines,
                   const TemplateDatabaseEntry& entry) {
    // A category's or section's label is looked up in its header record by the entry's number,
    // while a field's label is read from the field's own record.
    switch (entry.role) {
        case TemplateRecordRole::header:
            trace_printf("%s", lines.writingHeader);
            break;
        case TemplateRecordRole::category:
            trace_label_text("Downloading Cat: ",
                             cc_header::category_label(app.theCCHeaderRecord, entry.number));
            break;
        case TemplateRecordRole::chief_complaint:
            trace_label_int("Trying to download cc rec #", entry.number);
            break;
        case TemplateRecordRole::section:
            trace_label_text("Attempting to download section: ",
                             appdef_header::section_label(app.theAppDefHeaderRecord, entry.number));
            break;
        case TemplateRecordRole::subsection:
            trace_line("Attempting to download SubSection...");
            break;
        case TemplateRecordRole::field:
            trace_label_text("Downloading field ", field_record::label(*entry.record, 0));
            break;
    }
}

// Traces a record written; chief-complaint records go untraced.
void trace_written(const DownloadLines& lines, TemplateRecordRole role) {
    switch (role) {
        case TemplateRecordRole::header:
            // Null for the chief-complaint header, and a null must not reach a %s.
            if (lines.wroteHeader != nullptr) {
                trace_printf("%s", lines.wroteHeader);
            }
            break;
        case TemplateRecordRole::category:
        case TemplateRecordRole::chief_complaint:
            break;
        case TemplateRecordRole::section:
        case TemplateRecordRole::subsection:
        case TemplateRecordRole::field:
            trace_line("Downloaded ok!");
            break;
    }
}

// Closes the database if one is held; a failed close is the result unless an earlier
// failure is.
SyncResult close_database(SyncResult result, const char* closed_line) {
    ConduitState& state = conduit_state();
    if (state.dbOpen) {
        SyncResult closed = SyncDBClose(state.db);
        // Cleared whatever the close returned, so the handle is not closed a second time. If a
        // write failed and the close fails too, the close error is only traced and the write's
        // error stays the result.
        state.dbOpen = false;
        if (closed != SYNCERR_NONE) {
            trace_sync_error("SyncDBClose", closed);
            if (result == SYNCERR_NONE) {
                result = closed;
            }
        }
    }
    trace_printf("%s", closed_line);
    return result;
}

// The database of that kind emptied (or made) and filled with the current template's records
// in download order; the first failed write ends it.
SyncResult write_template_db(TemplateDatabaseKind kind) {
    const Anappdefinition& app = *get_current_template();
    const TemplateDatabase& db = template_database(kind);
    const DownloadLines lines = download_lines(kind);
    SyncResult result = prepare_handheld_db(db.name, db.type);
    if (result == SYNCERR_NONE) {
        for (const TemplateDatabaseEntry& entry : template_database_entries(app, kind)) {
            trace_writing(app, lines, entry);
            result = write_handheld_record(*entry.record);
            if (result != SYNCERR_NONE) {
                // Records already written stay in the database, which then holds fewer than a
                // whole template.
                break;
            }
            trace_written(lines, entry.role);
        }
    }
    // Reached after a failed prepare as well: a failed purge leaves the database open, while a
    // failed create opens nothing and only the trace line is written.
    return close_database(result, lines.closed);
}

}  // namespace

SyncResult prepare_handheld_db(const char* name, std::uint32_t type) {
    ConduitState& state = conduit_state();
    trace_label_text("Preparing for download: ", name);
    SyncDbInfo info{};
    SyncResult result = SyncFindDbByName(name, 0, &info);
    if (result != SYNCERR_NONE) {
        // The search serves the trace alone; its result is overwritten by the open that follows,
        // found or not.
        trace_sync_error("SyncFindDbByName", result);
    }
    result = SyncOpenDatabase(name, 0, &state.db, kReadWriteMode);
    if (result != SYNCERR_NONE) {
        // Any failure to open leads here, not just a missing database, and the create's result
        // then decides.
        trace_printf("%s: Database couldn't be opened, creating...\n", name);
        SyncCreateInfo create{};
        create.creator = kHandheldCreator;
        create.type = type;
        create.flags = 0;
        create.version = 0;
        create.card = 0;
        // The struct starts zeroed and its last name byte is left alone, so the name stays
        // terminated; a longer name is cut to fit.
        std::strncpy(create.name, name, sizeof create.name - 1);
        result = SyncCreateDB(&create);
        if (result != SYNCERR_NONE) {
            trace_sync_error("SyncCreateDB", result);
            return result;
        }
        trace_printf("Created Database!\n");
        // The new database is open and has no records, so the purge is skipped.
        state.db = create.db;
        state.dbOpen = true;
        return SYNCERR_NONE;
    }
    // Set before the purge, so that close_database still closes the database when the purge fails.
    state.dbOpen = true;
    trace_printf("Existing Database Opened successfully\n");
    result = SyncPurgeAllRecs(state.db);
    if (result != SYNCERR_NONE) {
        trace_sync_error("SyncPurgeAllRecs", result);
        return result;
    }
    trace_printf("SyncPurgeAllRecs succeeded\n");
    return SYNCERR_NONE;
}

SyncResult write_handheld_record(const Arecord& record) {
    SyncRecordInfo info{};
    info.db = conduit_state().db;
    // An id of 0 asks for a new record; the handheld assigns its real id.
    info.record_id = 0;
    info.attributes = 0;
    info.category = 0;
    info.byte_count = record.total_size();
    // The Sync Manager only reads the bytes of a record it writes.
    info.buffer = const_cast<std::uint8_t*>(record.image());
    SyncResult result = SyncWriteRec(&info);
    if (result != SYNCERR_NONE) {
        trace_sync_error("SyncWriteRec", result);
    }
    return result;
}

SyncResult write_cc_db() {
    return write_template_db(TemplateDatabaseKind::chief_complaints);
}

SyncResult write_appdef_db() {
    return write_template_db(TemplateDatabaseKind::app_definition);
}

SyncResult write_field_db() {
    return write_template_db(TemplateDatabaseKind::fields);
}

}  // namespace talvo
