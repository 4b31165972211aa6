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

constexpr std::uint8_t kReadWriteMode = SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SHOW_PRIVATE;

const TemplateDatabase& database(TemplateDatabaseKind kind) {
    for (const TemplateDatabase& db : kTemplateDatabases) {
        if (db.kind == kind) {
            return db;
        }
    }
    return kTemplateDatabases[0];
}

SyncResult prepare(TemplateDatabaseKind kind) {
    const TemplateDatabase& db = database(kind);
    return prepare_handheld_db(db.name, db.type);
}

// Closes the database if one is held; a failed close is the result unless an earlier
// failure is.
SyncResult close_database(SyncResult result, const char* closed_line) {
    ConduitState& state = conduit_state();
    if (state.dbOpen) {
        SyncResult closed = SyncDBClose(state.db);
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

}  // namespace

SyncResult prepare_handheld_db(const char* name, std::uint32_t type) {
    ConduitState& state = conduit_state();
    trace_label_text("Preparing for download: ", name);
    SyncDbInfo info{};
    SyncResult result = SyncFindDbByName(name, 0, &info);
    if (result != SYNCERR_NONE) {
        trace_sync_error("SyncFindDbByName", result);
    }
    result = SyncOpenDatabase(name, 0, &state.db, kReadWriteMode);
    if (result != SYNCERR_NONE) {
        trace_printf("%s: Database couldn't be opened, creating...\n", name);
        SyncCreateInfo create{};
        create.creator = kHandheldCreator;
        create.type = type;
        create.flags = 0;
        create.version = 0;
        create.card = 0;
        std::strncpy(create.name, name, sizeof create.name - 1);
        result = SyncCreateDB(&create);
        if (result != SYNCERR_NONE) {
            trace_sync_error("SyncCreateDB", result);
            return result;
        }
        trace_printf("Created Database!\n");
        state.db = create.db;
        state.dbOpen = true;
        return SYNCERR_NONE;
    }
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
    const Anappdefinition& app = *get_current_template();
    SyncResult result = prepare(TemplateDatabaseKind::chief_complaints);
    if (result == SYNCERR_NONE) {
        trace_printf("Attempting download of theCCHeaderRecord 0...\n");
        result = write_handheld_record(app.theCCHeaderRecord);
    }
    std::int32_t i = 1;
    for (const Arecord* category : app.lstCCCategoryRecords) {
        if (result != SYNCERR_NONE) {
            break;
        }
        trace_label_text("Downloading Cat: ", cc_header::category_label(app.theCCHeaderRecord, i));
        result = write_handheld_record(*category);
        ++i;
    }
    i = 1;
    for (const Arecord* cc : app.lstCCRecords) {
        if (result != SYNCERR_NONE) {
            break;
        }
        trace_label_int("Trying to download cc rec #", i);
        result = write_handheld_record(*cc);
        ++i;
    }
    return close_database(result, "cc_db: database closed\n");
}

SyncResult write_appdef_db() {
    const Anappdefinition& app = *get_current_template();
    SyncResult result = prepare(TemplateDatabaseKind::app_definition);
    if (result == SYNCERR_NONE) {
        trace_printf("Attempting download of theAppDefHeaderRecord...\n");
        result = write_handheld_record(app.theAppDefHeaderRecord);
        if (result == SYNCERR_NONE) {
            trace_printf("Wrote theAppDefHeaderRecord!\n");
        }
    }
    std::int32_t i = 1;
    for (const Arecord* section : app.lstAppSectionRecords) {
        if (result != SYNCERR_NONE) {
            break;
        }
        trace_label_text("Attempting to download section: ",
                         appdef_header::section_label(app.theAppDefHeaderRecord, i));
        result = write_handheld_record(*section);
        if (result == SYNCERR_NONE) {
            trace_line("Downloaded ok!");
        }
        ++i;
    }
    for (const Arecord* subsection : app.lstAppSubSectionRecords) {
        if (result != SYNCERR_NONE) {
            break;
        }
        trace_line("Attempting to download SubSection...");
        result = write_handheld_record(*subsection);
        if (result == SYNCERR_NONE) {
            trace_line("Downloaded ok!");
        }
    }
    return close_database(result, "app_db: database closed\n");
}

SyncResult write_field_db() {
    const Anappdefinition& app = *get_current_template();
    SyncResult result = prepare(TemplateDatabaseKind::fields);
    if (result == SYNCERR_NONE) {
        trace_printf("Attempting download of theFieldHeaderRecord0...\n");
        result = write_handheld_record(app.theFieldHeaderRecord);
        if (result == SYNCERR_NONE) {
            trace_printf("Wrote theFieldHeaderRecord!\n");
        }
    }
    for (const Afieldentry* entry : app.lstFieldRecords) {
        if (result != SYNCERR_NONE) {
            break;
        }
        trace_label_text("Downloading field ", field_record::label(*entry->record, 0));
        result = write_handheld_record(*entry->record);
        if (result == SYNCERR_NONE) {
            trace_line("Downloaded ok!");
        }
    }
    return close_database(result, "field_db: database closed\n");
}

}  // namespace talvo
