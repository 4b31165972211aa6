/*
 * Recognises the keywords of template lines. Keywords that matter inside a field block sit in a
 * table that gives each an identifier and, for flag keywords, the bit and the value to store; the
 * remaining keywords are a plain list that is only tested for membership. Both are searched
 * through hash containers built on first use from constant arrays, and a keyword counts as known
 * if either one holds it.
 */
#include "templates/template_keywords.h"

#include <unordered_map>
#include <unordered_set>

namespace talvo {
namespace {

using namespace keywords;

// Only a filler, and equal to a real flag: SUPPRESS LINEFEED carries the same value. Whether an
// entry has a flag must therefore be decided by FieldKeyword::flag, never by comparing with
// kNoFlag.
constexpr field_record::Flag kNoFlag = field_record::kFlagSuppressLinefeed;

// Looked up once or twice for every line of the field pass: a hash of the length and the
// first two and last bytes, enough to tell the keywords apart, in place of one over every byte.
struct KeywordHash {
    // Equal hashes cost only time, because the containers still compare the whole keyword. For
    // "SEX" the result is ((3 * 257 + 83) * 257 + 69) * 257 + 88 = 56423667.
    std::size_t operator()(std::string_view keyword) const noexcept {
        // An empty keyword has no last byte and a single character has no second one, so both
        // return before any byte is read.
        if (keyword.size() < 2) {
            return keyword.size();
        }
        // The cast keeps each byte within 0 to 255, below the factor 257, so short keywords that
        // differ in length or in a sampled byte get different hashes.
        auto byte = [&](std::size_t i) -> std::size_t {
            return static_cast<unsigned char>(keyword[i]);
        };
        return ((keyword.size() * 257 + byte(0)) * 257 + byte(1)) * 257 + byte(keyword.size() - 1);
    }
};

// BILLABLE and NOT BILLABLE share one bit with opposite values, since the record stores only the
// negative form. The other flag keywords can only turn their bit on.
constexpr FieldKeywordEntry kFieldKeywords[] = {
    {kEndField, FieldKeyword::end_field, kNoFlag, false},
    {"FIELD TYPE", FieldKeyword::field_type, kNoFlag, false},
    {"SUBFIELD TYPE", FieldKeyword::subfield_type, kNoFlag, false},
    {"SUBFIELD LABEL", FieldKeyword::subfield_label, kNoFlag, false},
    {"LABEL", FieldKeyword::label, kNoFlag, false},
    {"TRAILING LABEL", FieldKeyword::trailing_label, kNoFlag, false},
    {"SEX", FieldKeyword::sex, kNoFlag, false},
    {"AGE RANGE", FieldKeyword::age_range, kNoFlag, false},
    {"MIN AGE MONTHS", FieldKeyword::min_age_months, kNoFlag, false},
    {"MAX AGE MONTHS", FieldKeyword::max_age_months, kNoFlag, false},
    {"MIN AGE YEARS", FieldKeyword::min_age_years, kNoFlag, false},
    {"MAX AGE YEARS", FieldKeyword::max_age_years, kNoFlag, false},
    {"COMPLEXITY LEVEL", FieldKeyword::complexity_level, kNoFlag, false},
    {"NUM LINES", FieldKeyword::num_lines, kNoFlag, false},
    {"ABSOLUTE X", FieldKeyword::absolute_x, kNoFlag, false},
    {"RELATIVE Y", FieldKeyword::relative_y, kNoFlag, false},
    {"DATABASE BIT ID", FieldKeyword::database_bit_id, kNoFlag, false},
    {"CAPACITY", FieldKeyword::capacity, kNoFlag, false},
    {"FIELD ALIGN", FieldKeyword::field_align, kNoFlag, false},
    {"SCREEN WIDTH", FieldKeyword::screen_width, kNoFlag, false},
    {"NUMERIC", FieldKeyword::numeric, kNoFlag, false},
    {"GROUP ID", FieldKeyword::group_id, kNoFlag, false},
    {"OPERAND", FieldKeyword::operand, kNoFlag, false},
    {"DIAGRAM", FieldKeyword::diagram, kNoFlag, false},
    {"BEGIN LIST", FieldKeyword::begin_list, kNoFlag, false},
    {"LIST ENTRY", FieldKeyword::list_entry, kNoFlag, false},
    {"END LIST", FieldKeyword::end_list, kNoFlag, false},
    {"SUPPRESS LINEFEED", FieldKeyword::flag, field_record::kFlagSuppressLinefeed, true},
    {"FORMFEED", FieldKeyword::flag, field_record::kFlagFormfeed, true},
    {"LABEL ON RIGHT", FieldKeyword::flag, field_record::kFlagLabelOnRight, true},
    {"SUPPRESS YESNO LABEL", FieldKeyword::flag, field_record::kFlagSuppressYesnoLabel, true},
    {"SUPPRESS RGTLFT LABEL", FieldKeyword::flag, field_record::kFlagSuppressRgtlftLabel, true},
    {"NOT BILLABLE", FieldKeyword::flag, field_record::kFlagNotBillable, true},
    {"BILLABLE", FieldKeyword::flag, field_record::kFlagNotBillable, false},
    {"EXCLUSIVE", FieldKeyword::flag, field_record::kFlagExclusive, true},
    {"INDENT", FieldKeyword::flag, field_record::kFlagIndent, true},
    {"POPUP ON NEXT LINE", FieldKeyword::flag, field_record::kFlagPopupOnNextLine, true},
    {"EDIT ON NEXT LINE", FieldKeyword::flag, field_record::kFlagEditOnNextLine, true},
    {"BILLABLE GROUP MEMBER", FieldKeyword::flag, field_record::kFlagBillableGroupMember, true},
    {kCreateAutoGroupId, FieldKeyword::create_auto_group_id, kNoFlag, false},
    {"FIELD IDTAG", FieldKeyword::field_idtag, kNoFlag, false},
    {"DUPLICATE", FieldKeyword::duplicate, kNoFlag, false},
    {kBeginField, FieldKeyword::begin_field, kNoFlag, false},
};

// Every keyword that is not in the field keyword table.
constexpr const char* kOtherKeywords[] = {
    kTimeStamp,
    kTitlePage,
    kNumBillingLevels,
    kInfantMaxMonths,
    kInfantMaxYears,
    kChildMinYears,
    kChildMaxYears,
    kAdultMinYears,
    kBeginCcCat,
    kBeginCc,
    kEnabledFields,
    kEndCcDefs,
    kBeginSection,
    kEndSection,
    kBeginSubsection,
    kEndSubsection,
    kBillingLevelThreshold,
    kPrintconIdtag,
    kPrintconSuppress,
    kPrintconEndLabeledGroup,
};

}  // namespace

// Matches the whole keyword exactly, so "AGE" does not find "AGE RANGE". The entry returned is
// constant and stays valid for the whole run.
const FieldKeywordEntry* find_field_keyword(std::string_view keyword) {
    // Looked up once per line of every field block.
    static const std::unordered_map<std::string_view, const FieldKeywordEntry*, KeywordHash>
        kIndex = [] {
            std::unordered_map<std::string_view, const FieldKeywordEntry*, KeywordHash> index;
            // Must iterate by reference: the index keeps the address of each entry, and a copy
            // would be gone after its turn of the loop.
            for (const FieldKeywordEntry& entry : kFieldKeywords) {
                // emplace leaves an existing key alone, so if a keyword stood in the table twice,
                // the first entry would win.
                index.emplace(entry.keyword, &entry);
            }
            return index;
        }();
    auto found = kIndex.find(keyword);
    return found == kIndex.end() ? nullptr : found->second;
}

// The field table is asked first, and the other set only if that fails. A new keyword needs to be
// in just one of the two arrays to be accepted here.
bool is_template_keyword(std::string_view keyword) {
    static const std::unordered_set<std::string_view, KeywordHash> kOthers(
        std::begin(kOtherKeywords), std::end(kOtherKeywords));
    return find_field_keyword(keyword) != nullptr || kOthers.count(keyword) != 0;
}

}  // namespace talvo
