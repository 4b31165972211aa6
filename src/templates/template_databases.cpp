/*
 * Lists the records of one handheld database as pointers into a compiled template: the header
 * first, then each list in turn. One function builds the entries with role and number, and the
 * other strips them down to the records, so both give the same order. Nothing is copied, so the
 * template must outlive the result.
 */
#include "templates/template_databases.h"

#include "templates/appdefinition.h"

namespace talvo {
namespace {

// The two overloads let add_entries walk both lists of records and lists of field entries, which
// wrap their record.
const Arecord* record_of(const Arecord* record) {
    return record;
}
const Arecord* record_of(const Afieldentry* entry) {
    return entry->record;
}

// Adds every record of the list under role, numbered from 1.
template <typename List>
void add_entries(std::vector<TemplateDatabaseEntry>& entries, TemplateRecordRole role,
                 const List& list) {
    // Restarts for each list, so it is not the record index: after two categories, chief complaint
    // 1 is at index 3.
    std::int32_t number = 0;
    for (const auto* item : list) {
        entries.push_back({role, ++number, record_of(item)});
    }
}

}  // namespace

std::vector<TemplateDatabaseEntry> template_database_entries(const Anappdefinition& app,
                                                             TemplateDatabaseKind kind) {
    std::vector<TemplateDatabaseEntry> entries;
    switch (kind) {
        case TemplateDatabaseKind::chief_complaints:
            entries.push_back({TemplateRecordRole::header, 0, &app.theCCHeaderRecord});
            add_entries(entries, TemplateRecordRole::category, app.lstCCCategoryRecords);
            add_entries(entries, TemplateRecordRole::chief_complaint, app.lstCCRecords);
            break;
        case TemplateDatabaseKind::app_definition:
            // The section records store subsection positions counted from numSections + 1, which
            // holds only while the header comes first and all sections precede the subsections.
            entries.push_back({TemplateRecordRole::header, 0, &app.theAppDefHeaderRecord});
            add_entries(entries, TemplateRecordRole::section, app.lstAppSectionRecords);
            add_entries(entries, TemplateRecordRole::subsection, app.lstAppSubSectionRecords);
            break;
        case TemplateDatabaseKind::fields:
            entries.push_back({TemplateRecordRole::header, 0, &app.theFieldHeaderRecord});
            add_entries(entries, TemplateRecordRole::field, app.lstFieldRecords);
            break;
    }
    return entries;
}

std::vector<const Arecord*> template_database_records(const Anappdefinition& app,
                                                      TemplateDatabaseKind kind) {
    std::vector<const Arecord*> records;
    for (const TemplateDatabaseEntry& entry : template_database_entries(app, kind)) {
        records.push_back(entry.record);
    }
    return records;
}

}  // namespace talvo
