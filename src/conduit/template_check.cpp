#include "conduit/template_check.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "conduit/conduit_state.h"
#include "conduit/handheld_records.h"
#include "conduit/sync_errors.h"
#include "conduit/sync_outcome.h"
#include "platform/file_functions.h"
#include "support/alert.h"
#include "support/config.h"
#include "support/file_helpers.h"
#include "support/trace.h"
#include "templates/appdef_records.h"
#include "templates/appdefinition.h"
#include "templates/archived_copy.h"
#include "templates/cc_records.h"
#include "templates/field_header.h"
#include "templates/template_databases.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

constexpr std::uint8_t kReadMode = SYNC_MODE_READ | SYNC_MODE_SHOW_PRIVATE;
// Free handheld memory wanted for a download, in kilobytes.
constexpr std::int32_t kMinFreeWithTemplate = 200;
constexpr std::int32_t kMinFreeWithoutTemplate = 1000;

// The chief-complaint header and the record count of its database, as read by the check.
struct CcHeaderRead {
    bool opened = false;  // the database is there
    bool read = false;    // the header was read and is a valid record
    std::uint16_t count = 0;
    std::unique_ptr<Arecord> header;
    std::int32_t chiefComplaints = -1;  // summed over the category records; -1: unknown
};

// Sums the chief complaints of the category records 1 to the header's count of categories;
// -1 when a category record cannot be read or the counts cannot be right.
std::int32_t count_chief_complaints(SyncDbHandle db, const Arecord& header, std::uint16_t count) {
    if (header.num_int16s() <= cc_header::kSlotNumCategories) {
        return -1;
    }
    std::int32_t categories = cc_header::num_categories(header);
    if (categories < 0 || categories > cc_header::kMaxCategories || 1 + categories > count) {
        return -1;
    }
    std::int32_t total = 0;
    for (std::int32_t i = 1; i <= categories; ++i) {
        std::unique_ptr<Arecord> category;
        SyncResult result = read_handheld_record(db, static_cast<std::uint16_t>(i), category);
        if (result != SYNCERR_NONE) {
            trace_sync_error("SyncReadRecordByIndex", result);
            return -1;
        }
        if (category == nullptr || category->num_int16s() <= cc_category::kSlotNumCcs) {
            return -1;
        }
        total += cc_category::num_ccs(*category);
    }
    return total;
}

// Steps of the chief-complaint header read; the time stamp and version are taken here.
CcHeaderRead read_cc_header(ConduitState& state) {
    CcHeaderRead read;
    const char* name = template_database(TemplateDatabaseKind::chief_complaints).name;
    SyncResult result = SyncOpenDatabase(name, 0, &state.db, kReadMode);
    if (result != SYNCERR_NONE) {
        trace_sync_error("cc_db: Err: Failure opening database", result);
        return read;
    }
    state.dbOpen = true;
    read.opened = true;
    result = SyncGetDBRecordCount(state.db, &read.count);
    if (result != SYNCERR_NONE) {
        trace_sync_error("cc_db: Err: SyncGetDBRecordCount failed\n", result);
    } else {
        trace_printf("cc_db: Opened cc db\n");
        if (read.count == 0) {
            trace_printf("cc_db: Record count zero!\n");
        } else {
            trace_printf("Reading cc header to find template timestamp...\n");
            result = read_handheld_record(state.db, 0, read.header);
            if (result != SYNCERR_NONE) {
                trace_sync_error("SyncReadRecordByIndex", result);
            } else if (read.header != nullptr &&
                       read.header->num_int16s() > cc_header::kSlotTimeStamp + 1) {
                read.read = true;
                state.handheldTemplateTimeStamp = cc_header::time_stamp(*read.header);
                trace_label_int("Palm template timestamp: ", state.handheldTemplateTimeStamp);
                state.handheldTemplateVersion =
                    static_cast<std::int16_t>(read.header->layout_version());
                trace_label_int("Palm template db version: ", state.handheldTemplateVersion);
                read.chiefComplaints = count_chief_complaints(state.db, *read.header, read.count);
            }
        }
    }
    result = SyncDBClose(state.db);
    state.dbOpen = false;
    if (result != SYNCERR_NONE) {
        trace_sync_error("SyncDBClose", result);
    }
    trace_printf("cc_db: database closed\n");
    return read;
}

// Reads the header record and the record count of another template database, read only.
bool read_other_header(ConduitState& state, TemplateDatabaseKind kind, std::uint16_t& count,
                       std::unique_ptr<Arecord>& header) {
    const char* name = template_database(kind).name;
    SyncResult result = SyncOpenDatabase(name, 0, &state.db, kReadMode);
    if (result != SYNCERR_NONE) {
        trace_sync_error(name, result);
        return false;
    }
    state.dbOpen = true;
    result = SyncGetDBRecordCount(state.db, &count);
    if (result != SYNCERR_NONE) {
        trace_sync_error("SyncGetDBRecordCount", result);
    } else if (count != 0) {
        result = read_handheld_record(state.db, 0, header);
        if (result != SYNCERR_NONE) {
            trace_sync_error("SyncReadRecordByIndex", result);
        }
    }
    SyncResult closed = SyncDBClose(state.db);
    state.dbOpen = false;
    if (closed != SYNCERR_NONE) {
        trace_sync_error("SyncDBClose", closed);
    }
    return result == SYNCERR_NONE && header != nullptr;
}

// Why the three databases do not hold one whole template, or nullptr when they do.
const char* whole_template_problem(ConduitState& state, const CcHeaderRead& cc) {
    if (cc.chiefComplaints < 0 ||
        cc.count != 1 + cc_header::num_categories(*cc.header) + cc.chiefComplaints) {
        return "chief-complaint records missing";
    }
    std::uint16_t count = 0;
    std::unique_ptr<Arecord> header;
    if (!read_other_header(state, TemplateDatabaseKind::app_definition, count, header) ||
        header->num_int16s() <= appdef_header::kSlotNumSubsections) {
        return "no application-definition header";
    }
    if (count !=
        1 + appdef_header::num_sections(*header) + appdef_header::num_subsections(*header)) {
        return "section records missing";
    }
    if (!read_other_header(state, TemplateDatabaseKind::fields, count, header) ||
        header->num_int16s() <= field_header::kSlotTimeStamp + 1) {
        return "no field header";
    }
    if (field_header::time_stamp(*header) != cc_header::time_stamp(*cc.header)) {
        return "field header of another template";
    }
    if (count != 1 + field_header::num_fields(*header)) {
        return "field records missing";
    }
    return nullptr;
}

// Without a chief-complaint header the handheld holds no template; it holds part of one when
// a template database is there all the same (a download cut before the header was written).
// Why, or nullptr when none of the three is there.
const char* headerless_template_problem(const CcHeaderRead& cc) {
    if (cc.opened) {
        return "no chief-complaint header";
    }
    for (TemplateDatabaseKind kind :
         {TemplateDatabaseKind::app_definition, TemplateDatabaseKind::fields}) {
        SyncDbInfo info{};
        if (SyncFindDbByName(template_database(kind).name, 0, &info) == SYNCERR_NONE) {
            return "no chief-complaint database";
        }
    }
    return nullptr;
}

// The current template edited without a new time stamp: the user hears of it once per sync,
// since the handheld cannot be given it and its stamp's records print with the archived copy.
void report_changed_without_new_stamp(const CurrentTemplateCheck& check) {
    std::string stamp = std::to_string(check.timeStamp);
    // Alerts are cut at 255 characters: what to do comes first, the paths last.
    report_sync_failure(
        "The current template was changed without a new VKTIMESTAMP: not "
        "downloaded; records of time stamp " +
            stamp + " print with the archived copy. Give it a new VKTIMESTAMP.\nChanged: " +
            check.currentPath + "\nArchived: " + check.archivedPath,
        "TALVO: the current template was changed without a new VKTIMESTAMP; not downloaded");
}

// An archive that cannot be made leaves the records of this template version unprintable
// once the template changes: the user hears of it (the next sync tries again).
void report_archive_failure(const char* archived, int error) {
    std::string reason = std::strerror(error);
    report_sync_failure(
        "The current template could not be archived (" + reason +
            "); the next HotSync tries again.\nArchive: " + archived,
        "TALVO: template not archived: " + std::string(archived) + " (" + reason + ")");
}

}  // namespace

std::int32_t desktop_template_timestamp() {
    ConduitState& state = conduit_state();
    if (current_template_loaded()) {
        return template_registry().currentTemplate->timeStamp;
    }
    if (state.desktopTemplateTimeStamp != 0) {
        return state.desktopTemplateTimeStamp;
    }
    trace_line("Building temporary appdef to get file modify time");
    std::int32_t time_stamp = 0;
    {
        auto temporary = std::make_unique<Anappdefinition>();
        temporary->read_time_stamp(state.currentTemplatePath.c_str());
        time_stamp = temporary->timeStamp;
    }
    trace_label_int("Found time: ", time_stamp);
    state.desktopTemplateTimeStamp = time_stamp;
    return time_stamp;
}

bool is_template_archived() {
    auto stamp = static_cast<std::uint32_t>(desktop_template_timestamp());
    dsstring name;
    build_archived_template_name(name, stamp);
    bool archived = file_exists(name.c_str());
    if (archived) {
        trace_label_text("Current file found archived as: ", name.c_str());
    }
    // Checked at every sync, so that the selection of this sync need not read the files again.
    const CurrentTemplateCheck& check = check_current_template_against_archive(
        conduit_state().currentTemplatePath.c_str(), stamp, name.c_str());
    if (check.conflicting) {
        report_changed_without_new_stamp(check);
    }
    return archived;
}

void archive_template() {
    dsstring name;
    build_archived_template_name(name, static_cast<std::uint32_t>(desktop_template_timestamp()));
    trace_label_text("Archiving file ", name.c_str());
    if (Status copied =
            copy_file_no_overwrite(conduit_state().currentTemplatePath.c_str(), name.c_str());
        !copied) {
        int error = copied.error();
        trace_printf("Failure archiving file: %s (%s)\n", name.c_str(), std::strerror(error));
        // Another writer archived it first: the name is there, as wanted.
        if (error != EEXIST) {
            report_archive_failure(name.c_str(), error);
        }
    }
}

void read_handheld_template_info() {
    ConduitState& state = conduit_state();
    state.handheldTemplateTimeStamp = 0;
    state.handheldTemplateProblem.clear();
    trace_line("Trying to read palm template timestamp...");
    CcHeaderRead cc = read_cc_header(state);
    if (!cc.read) {
        if (const char* problem = headerless_template_problem(cc)) {
            trace_printf("Palm template is not whole (%s), reads as no template\n", problem);
            state.handheldTemplateProblem = problem;
        }
        return;
    }
    // A download cut short leaves a chief-complaint header that looks current; only three
    // databases that agree hold a template the handheld can chart with.
    const char* problem = whole_template_problem(state, cc);
    if (problem != nullptr) {
        state.handheldTemplateProblem = problem;
        trace_printf("Palm template is not whole (%s), reads as no template\n", problem);
        state.handheldTemplateTimeStamp = 0;
        state.handheldTemplateVersion = 0;
        trace_label_int("Palm template timestamp: ", 0);
        trace_label_int("Palm template db version: ", 0);
    }
}

bool decide_template_download() {
    ConduitState& state = conduit_state();
    bool wanted = false;
    bool agreed = false;
    if (state.options.forceDownloadTemplates != 0) {
        trace_line("download is forced");
        wanted = true;
    }
    if (!wanted && state.options.downloadModifiedTemplates != 0) {
        std::int32_t desktop = desktop_template_timestamp();
        if (desktop != state.handheldTemplateTimeStamp) {
            trace_label_int("Palm template is not current, current = ", desktop);
            wanted = true;
        }
    }
    // The changed file would reach the handheld under the stamp of the archived template, and
    // the records charted with it would print with the archived copy: never downloaded. When
    // the options want it, the sync's summary says it was not downloaded.
    if (current_template_conflict() != nullptr) {
        sync_outcome().downloadWanted = wanted;
        trace_line("Not downloading: the current template was changed without a new VKTIMESTAMP");
        return false;
    }
    if (!wanted && state.handheldTemplateVersion < 2) {
        agreed = alert_yesorno_text(
            "Palm compiled template version is not current\nDownload new template?\n"
            "(This may take a while)\n");
        wanted = agreed;
    }
    if (!wanted) {
        return false;
    }
    if (!check_handheld_memory()) {
        return false;
    }
    if (!agreed && !alert_yesorno_text("Download New Template?\n(this may take a while)")) {
        return false;
    }
    return true;
}

void report_handheld_template_not_whole() {
    const std::string& problem = conduit_state().handheldTemplateProblem;
    if (problem.empty()) {
        return;
    }
    sync_outcome().templateNotCurrent = true;
    report_sync_failure(
        "The Palm's template is not whole (" + problem +
            "): its template databases disagree, as after a download cut "
            "short. Do not chart on it: HotSync again and download the template.",
        "TALVO: the Palm's template is not whole (" + problem + "); not current, not downloaded");
}

bool check_handheld_memory() {
    ConduitState& state = conduit_state();
    std::int32_t minimum =
        state.handheldTemplateTimeStamp != 0 ? kMinFreeWithTemplate : kMinFreeWithoutTemplate;
    SyncCardInfo card{};
    SyncResult result = SyncReadSingleCardInfo(0, &card);
    if (result != SYNCERR_NONE) {
        trace_sync_error("SyncReadSingleCardInfo: ", result);
        return true;
    }
    auto ram_k = static_cast<std::int32_t>(card.ram_size >> 10);
    auto free_k = static_cast<std::int32_t>(card.free_ram >> 10);
    trace_printf("Palm Ram size: %dK, Free Ram: %dK\n", static_cast<int>(ram_k),
                 static_cast<int>(free_k));
    if (free_k < minimum) {
        return alert_yesorno(
            "WARNING: Palm Memory Low\nFree ram: %dK, Recommended Minimum: %dK\n"
            "Go ahead with download anyway?",
            static_cast<int>(free_k), static_cast<int>(minimum));
    }
    return true;
}

}  // namespace talvo
