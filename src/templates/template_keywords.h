// The keywords of the template language, each spelled once: the passes compare lines with
// them, and is_template_keyword() tells whether a line's keyword is one of them at all (a
// line whose keyword no pass knows is skipped, as older programs' templates require).
#pragma once

#include <string_view>

#include "templates/field_record.h"

namespace talvo {
namespace keywords {

// Template level: the time stamp, the title page and billing levels, the age ranges.
inline constexpr const char* kTimeStamp = "VKTIMESTAMP";
inline constexpr const char* kTitlePage = "TITLE PAGE";
inline constexpr const char* kNumBillingLevels = "NUM BILLING LEVELS";
inline constexpr const char* kInfantMaxMonths = "AGE RANGE INFANT MAX MONTHS";
inline constexpr const char* kInfantMaxYears = "AGE RANGE INFANT MAX YEARS";
inline constexpr const char* kChildMinYears = "AGE RANGE CHILD MIN YEARS";
inline constexpr const char* kChildMaxYears = "AGE RANGE CHILD MAX YEARS";
inline constexpr const char* kAdultMinYears = "AGE RANGE ADULT MIN YEARS";
// Both a template-level setting and a field-block keyword.
inline constexpr const char* kCreateAutoGroupId = "CREATE AUTO GROUP ID";

// Chief-complaint definitions.
inline constexpr const char* kBeginCcCat = "BEGIN CCCAT";
inline constexpr const char* kBeginCc = "BEGIN CC";
inline constexpr const char* kEnabledFields = "ENABLED FIELDS";
inline constexpr const char* kEndCcDefs = "END CCDEFS";

// Sections and subsections.
inline constexpr const char* kBeginSection = "BEGIN SECTION";
inline constexpr const char* kEndSection = "END SECTION";
inline constexpr const char* kBeginSubsection = "BEGIN SUBSECTION";
inline constexpr const char* kEndSubsection = "END SUBSECTION";
inline constexpr const char* kBillingLevelThreshold = "BILLING LEVEL THRESHOLD";

// The ends of a field block; the keywords inside one are in the field keyword table.
inline constexpr const char* kBeginField = "BEGIN FIELD";
inline constexpr const char* kEndField = "END FIELD";

// Print controls, inside a field block.
inline constexpr const char* kPrintconIdtag = "PRINTCON IDTAG";
inline constexpr const char* kPrintconSuppress = "PRINTCON SUPPRESS";
inline constexpr const char* kPrintconEndLabeledGroup = "PRINTCON END LABELED GROUP";

}  // namespace keywords

// What a keyword of a field block does.
enum class FieldKeyword {
    end_field,
    field_type,
    subfield_type,
    subfield_label,
    label,
    trailing_label,
    sex,
    age_range,
    min_age_months,
    max_age_months,
    min_age_years,
    max_age_years,
    complexity_level,
    num_lines,
    absolute_x,
    relative_y,
    database_bit_id,
    capacity,
    field_align,
    screen_width,
    numeric,
    group_id,
    operand,
    diagram,
    begin_list,
    list_entry,
    end_list,
    flag,
    create_auto_group_id,
    field_idtag,
    duplicate,
    begin_field,
};

struct FieldKeywordEntry {
    std::string_view keyword;
    FieldKeyword kind;
    field_record::Flag flag;  // for FieldKeyword::flag
    bool on;                  // the flag's new value
};

// The entry of a field-block keyword (compared exactly), or nullptr for any other keyword
// (the print controls included).
const FieldKeywordEntry* find_field_keyword(std::string_view keyword);

// Whether keyword is a keyword of the template language, known to any of the passes,
// compared exactly (letter case included).
bool is_template_keyword(std::string_view keyword);

}  // namespace talvo
