// The three handheld databases a compiled template travels in, and which of its records
// each holds, in the order they are written (record index = position). `talvo compile
// --records` and `--pdb` and the conduit's download all take them from here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/big_endian.h"
#include "records/arecord.h"

namespace talvo {

class Anappdefinition;

// The creator code of every database of the system on the handheld.
inline constexpr std::uint32_t kHandheldCreator = four_char_code("Vsk1");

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

// The records of one database: its header record, then (chief complaints) every category
// and every chief complaint, (application definition) every section and every subsection,
// or (fields) every field record in field order. The records belong to app.
std::vector<const Arecord*> template_database_records(const Anappdefinition& app,
                                                      TemplateDatabaseKind kind);

}  // namespace talvo
