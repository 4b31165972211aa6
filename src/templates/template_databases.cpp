#include "templates/template_databases.h"

#include "templates/appdefinition.h"

namespace talvo {

std::vector<const Arecord*> template_database_records(const Anappdefinition& app,
                                                      TemplateDatabaseKind kind) {
    std::vector<const Arecord*> records;
    switch (kind) {
        case TemplateDatabaseKind::chief_complaints:
            records.push_back(&app.theCCHeaderRecord);
            for (const Arecord* rec : app.lstCCCategoryRecords) {
                records.push_back(rec);
            }
            for (const Arecord* rec : app.lstCCRecords) {
                records.push_back(rec);
            }
            break;
        case TemplateDatabaseKind::app_definition:
            records.push_back(&app.theAppDefHeaderRecord);
            for (const Arecord* rec : app.lstAppSectionRecords) {
                records.push_back(rec);
            }
            for (const Arecord* rec : app.lstAppSubSectionRecords) {
                records.push_back(rec);
            }
            break;
        case TemplateDatabaseKind::fields:
            records.push_back(&app.theFieldHeaderRecord);
            for (const Afieldentry* entry : app.lstFieldRecords) {
                records.push_back(entry->record);
            }
            break;
    }
    return records;
}

}  // namespace talvo
