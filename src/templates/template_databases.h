// The three handheld databases a compiled template travels in, and which of its records
// each holds, in the order they are written (record index = position). `talvo compile
// --records` and `--pdb` and the conduit's download all take them from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/big_endian.h"
#include "records/arecord.h"
#include "records/handheld_databases.h"

namespace talvo {

class Anappdefinition;

enum class TemplateDatabaseKind { chief_complaints, app_definition, fields };

struct TemplateDatabase {
    TemplateDatabaseKind kind;
    const char* name;
    std::uint32_t type;
};

// In download order: chief complaints, application definition, fields.
inline constexpr std::array<TemplateDatabase, 3> kTemplateDatabases{{
    {TemplateDatabaseKind::chief_complaints, "MD-cc0-Vsk1", four_char_code("Ccd0")},
    {TemplateDatabaseKind::app_definition, "MD-app0-Vsk1", four_char_code("App0")},
    {TemplateDatabaseKind::fields, "MD-fld0-Vsk1", four_char_code("Fld0")},
}};

// The database of that kind.
constexpr const TemplateDatabase& template_database(TemplateDatabaseKind kind) {
    return kTemplateDatabases[static_cast<std::size_t>(kind)];
}
static_assert(template_database(TemplateDatabaseKind::chief_complaints).kind ==
                  TemplateDatabaseKind::chief_complaints &&
              template_database(TemplateDatabaseKind::app_definition).kind ==
                  TemplateDatabaseKind::app_definition &&
              template_database(TemplateDatabaseKind::fields).kind == TemplateDatabaseKind::fields);

// What a record is in its database: the header, or one of the lists that follow it.
enum class TemplateRecordRole { header, category, chief_complaint, section, subsection, field };

// One record of a template database: its role, its number among the records of that role
// (from 1; 0 for the header) and the record, which belongs to the template.
struct TemplateDatabaseEntry {
    TemplateRecordRole role;
    std::int32_t number;
    const Arecord* record;
};

// The records of one database in download order: its header record, then (chief
// complaints) every category and every chief complaint, (application definition) every
// section and every subsection, or (fields) every field record in field order.
std::vector<TemplateDatabaseEntry> template_database_entries(const Anappdefinition& app,
                                                             TemplateDatabaseKind kind);
// The same records without their roles. The records belong to app.
std::vector<const Arecord*> template_database_records(const Anappdefinition& app,
                                                      TemplateDatabaseKind kind);

}  // namespace talvo
