/*
 * Turns a compiled template into one ordered JSON tree. The helpers each build a part from the
 * header, category, section and field records, and template_json_of joins them under fixed keys.
 * Complaints and subsections lie in flat lists, which are matched to their parents by walking both
 * in step. Strings stay in the template's bytes while the tree is built; template_json converts
 * them in one pass at the end, so a helper must not convert its own.
 */
#include "tools/talvo/template_json.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/windows1252.h"
#include "records/arecord.h"
#include "templates/appdef_records.h"
#include "templates/body_locations.h"
#include "templates/cc_records.h"
#include "templates/field_header.h"
#include "templates/field_record.h"
#include "templates/field_types.h"

namespace talvo::tools {
namespace {

using json = nlohmann::ordered_json;

// Copies only the pointers, so the list still owns the items and the result must not outlive the
// template. The vector gives the callers indexing and a size to check against.
template <typename Item>
std::vector<const Item*> items_of(const PtrList<Item, ListOwnership::owning>& list) {
    return std::vector<const Item*>(list.begin(), list.end());
}

// Field numbers as ranges: "1-4,7,9-2200".
std::string enabled_ranges(const Arecord& cc) {
    std::string text;
    std::int32_t n = cc_record::kFirstFieldBit;
    while (n <= cc_record::kLastFieldBit) {
        // Fields that are off are skipped one at a time, so first below is always an enabled
        // field.
        if (!cc_record::field_enabled(cc, n)) {
            ++n;
            continue;
        }
        std::int32_t first = n;
        // Stretches n to the last enabled field of the run. The upper limit is tested before
        // field_enabled, so no bit past kLastFieldBit is read. With 1 to 4 and 7 enabled, n stops
        // at 4, "1-4" is added, and the search goes on from 5.
        while (n + 1 <= cc_record::kLastFieldBit && cc_record::field_enabled(cc, n + 1)) {
            ++n;
        }
        if (!text.empty()) {
            text += ",";
        }
        text += std::to_string(first);
        // A run of one field leaves n equal to first and is written as a single number, such as
        // "7".
        if (n > first) {
            text += "-" + std::to_string(n);
        }
        ++n;
    }
    return text;
}

json categories_json(const Anappdefinition& app) {
    json categories = json::array();
    std::vector<const Arecord*> ccs = items_of(app.lstCCRecords);
    // Counts complaints across all categories and is not reset between them. If the first category
    // has 3 complaints and the second 2, the second one's are numbered 4 and 5 and use the records
    // at indexes 3 and 4.
    std::size_t next_cc = 0;
    std::int32_t i = 0;
    for (const Arecord* category : items_of(app.lstCCCategoryRecords)) {
        ++i;
        json complaints = json::array();
        for (std::int32_t j = 1; j <= cc_category::num_ccs(*category); ++j) {
            json complaint = {{"number", next_cc + 1},
                              {"label", cc_category::cc_label(*category, j)}};
            // With fewer records than labels, the complaint is still listed but has no
            // enabled_fields key. The count goes up either way, which keeps the later numbers
            // right.
            if (next_cc < ccs.size()) {
                complaint["enabled_fields"] = enabled_ranges(*ccs[next_cc]);
            }
            ++next_cc;
            complaints.push_back(complaint);
        }
        // The label comes from the header record, which is asked with i counting from 1, while the
        // complaints come from the category's own record.
        categories.push_back({{"label", cc_header::category_label(app.theCCHeaderRecord, i)},
                              {"chief_complaints", complaints}});
    }
    return categories;
}

json sections_json(const Anappdefinition& app) {
    const Arecord& header = app.theAppDefHeaderRecord;
    json sections = json::array();
    std::vector<const Arecord*> subsections = items_of(app.lstAppSubSectionRecords);
    // Runs on across sections, as next_cc does across categories, so the order of the subsection
    // records must match the order in which the sections name them.
    std::size_t next_subsection = 0;
    std::int32_t s = 0;
    for (const Arecord* section : items_of(app.lstAppSectionRecords)) {
        ++s;
        json thresholds = json::array();
        // All kMaxBillingLevels thresholds are written, whatever number of levels the template
        // reports in billing_levels.
        for (std::int32_t level = 1; level <= appdef_header::kMaxBillingLevels; ++level) {
            thresholds.push_back(appdef_header::threshold(header, s, level));
        }
        json subs = json::array();
        for (std::int32_t j = 1; j <= section_record::num_subsections(*section); ++j) {
            json sub = {{"label", section_record::subsection_label(*section, j)}};
            // A subsection without a record keeps its label and lacks first_field and num_fields;
            // a reader of the JSON must allow for that.
            if (next_subsection < subsections.size()) {
                const Arecord& record = *subsections[next_subsection];
                sub["first_field"] = subsection_record::first_field(record);
                sub["num_fields"] = subsection_record::num_fields(record);
            }
            ++next_subsection;
            subs.push_back(sub);
        }
        sections.push_back({{"label", appdef_header::section_label(header, s)},
                            {"billing_thresholds", thresholds},
                            {"first_subsection_record", section_record::first_subsection(*section)},
                            {"subsections", subs}});
    }
    return sections;
}

json dbids_json(const Arecord& field) {
    json dbids = json::array();
    std::int32_t i = 0;
    for (char kind : field_record::storage(field)) {
        // Stops before a dbid beyond the last slot would be read, even if the storage string goes
        // on.
        if (i >= field_record::kMaxDbids) {
            break;
        }
        const char* name = kind == 'b' ? "bit" : kind == 's' ? "string" : "bodyloc";
        dbids.push_back({{"kind", name}, {"dbid", field_record::dbid(field, i)}});
        // An 'L' does not use up a slot, so the entry after it reports the same dbid. For storage
        // "bLs" the entries read dbids 0, 1 and 1.
        if (kind != 'L') {
            ++i;
        }
    }
    return dbids;
}

json labels_json(const Arecord& field) {
    // Composite fields have their own limit on labels. The loop also stops at the end of the
    // record's strings, so a record with fewer strings gives a shorter list.
    std::int32_t limit = field_record::is_composite(field) ? field_record::kMaxCompositeLabels
                                                           : field_record::kMaxLabels;
    std::vector<std::string> labels;
    for (std::int32_t i = 0; i < limit && field_record::kStringFirstLabel + i < field.num_strs();
         ++i) {
        labels.emplace_back(field_record::label(field, i));
    }
    // Only empty labels at the end are dropped. Those in between stay, so a label's place in the
    // array is still its index: "Pain", "", "Left", "" becomes "Pain", "", "Left".
    while (!labels.empty() && labels.back().empty()) {
        labels.pop_back();
    }
    return labels;
}

json subfield_json(const Arecord& field, std::int32_t s) {
    json sub = {{"number", s}};
    // Only composite fields have a kind for each subfield. A code that is not known keeps its
    // number in kind and gets an empty kind_name.
    if (field_record::is_composite(field)) {
        std::int32_t kind = field_record::subfield_kind(field, s);
        const FieldKindInfo* info = subfield_kind_of_code(kind);
        sub["kind"] = kind;
        sub["kind_name"] = info ? info->name : "";
    }
    sub["capacity"] = field_record::capacity(field, s);
    sub["field_align"] = field_record::field_align(field, s);
    sub["screen_width"] = field_record::screen_width(field, s);
    sub["group_id"] = field_record::group_id(field, s);
    sub["operand"] = field_record::operand(field, s);
    sub["numeric"] = field_record::numeric(field, s);
    json list = json::array();
    std::int32_t first = field.get_int16(field_record::kSlotFirstListString);
    for (std::int32_t e = 0; e < field_record::list_count(field, s); ++e) {
        // Each subfield has a block of kMaxListEntries strings, starting at first. If first were
        // 20 and the block 10, entry 3 of subfield 1 would be string 33. A list count that reaches
        // past the record's strings is cut short here.
        if (first + field_record::kMaxListEntries * s + e >= field.num_strs()) {
            break;
        }
        list.push_back(field_record::list_entry(field, s, e));
    }
    sub["list"] = list;
    return sub;
}

json field_json(std::int32_t number, const Afieldentry& entry) {
    const Arecord& field = *entry.record;
    std::int32_t type = field_record::type(field);
    const FieldKindInfo* info = field_type_of_code(type);
    // The names are output text, so changing one changes the JSON. A flag missing from this table
    // is not reported at all.
    static constexpr std::pair<field_record::Flag, const char*> kFlags[] = {
        {field_record::kFlagSuppressLinefeed, "suppress linefeed"},
        {field_record::kFlagFormfeed, "formfeed"},
        {field_record::kFlagLabelOnRight, "label on right"},
        {field_record::kFlagSuppressYesnoLabel, "suppress yesno label"},
        {field_record::kFlagSuppressRgtlftLabel, "suppress rgtlft label"},
        {field_record::kFlagNotBillable, "not billable"},
        {field_record::kFlagExclusive, "exclusive"},
        {field_record::kFlagIndent, "indent"},
        {field_record::kFlagPopupOnNextLine, "popup on next line"},
        {field_record::kFlagEditOnNextLine, "edit on next line"},
        {field_record::kFlagBillableGroupMember, "billable group member"},
    };
    json flags = json::array();
    for (const auto& [flag, name] : kFlags) {
        if (field_record::flag(field, flag)) {
            flags.push_back(name);
        }
    }
    json subfields = json::array();
    // A field that is not composite is described as one subfield with number 0, so readers find
    // capacity, alignment and lists in the same place for both sorts.
    std::int32_t count = field_record::is_composite(field) ? field_record::num_subfields(field) : 1;
    for (std::int32_t s = 0; s < count; ++s) {
        subfields.push_back(subfield_json(field, s));
    }
    json out = {{"number", number},
                {"type", type},
                {"type_name", info ? info->name : ""},
                {"labels", labels_json(field)},
                {"trailing_label", field_record::trailing_label(field)},
                {"sex", field_record::sex(field)},
                {"min_age_months", field_record::min_age(field)},
                {"max_age_months", field_record::max_age(field)},
                {"complexity", field_record::complexity(field)},
                {"line_count", field_record::line_count(field)},
                {"absolute_x", field_record::absolute_x(field)},
                {"relative_y", field_record::relative_y(field)},
                {"flags", flags},
                {"dbids", dbids_json(field)},
                {"subfields", subfields},
                {"print_controls",
                 {{"id_tag", entry.printIdTag.c_str()},
                  {"suppress", entry.suppress != 0},
                  {"end_labeled_group", entry.endLabeledGroup != 0}}}};
    // Only these three types get a diagram key. Their operand in subfield 0 selects the diagram,
    // and one without a name gives an empty string, not a missing key.
    if (type == FLDTYPE_bodyloc || type == FLDTYPE_yesno_bodyloc ||
        type == FLDTYPE_checkbox_bodyloc) {
        const char* diagram = diagram_name(field_record::operand(field, 0));
        out["diagram"] = diagram ? diagram : "";
    }
    return out;
}

json template_json_of(const Anappdefinition& app) {
    const Arecord& header = app.theAppDefHeaderRecord;
    json title = json::array();
    // The title page always has kMaxTitleLines entries, and blank lines are kept in place.
    for (std::int32_t t = 0; t < appdef_header::kMaxTitleLines; ++t) {
        title.push_back(appdef_header::title_line(header, t));
    }
    json fields = json::array();
    std::int32_t number = 0;
    for (const Afieldentry* entry : items_of(app.lstFieldRecords)) {
        // Fields are numbered from 1 in list order, the increment coming before the call.
        fields.push_back(field_json(++number, *entry));
    }
    // The key order here is the output order. The counts come from different places: complaints
    // are counted from the list, categories and sections are read from header records, and
    // fields_count is the template's own total.
    return {{"file", app.fileName.c_str()},
            {"time_stamp", app.timeStamp},
            {"time_text", field_header::time_text(app.theFieldHeaderRecord)},
            {"categories_count", cc_header::num_categories(app.theCCHeaderRecord)},
            {"chief_complaints_count", app.lstCCRecords.count()},
            {"sections_count", appdef_header::num_sections(header)},
            {"subsections_count", appdef_header::num_subsections(header)},
            {"fields_count", app.numFields},
            {"bits_required", app.numBitsRequired},
            {"strings_required", app.numStringsRequired},
            {"billing_levels", appdef_header::num_billing_levels(header)},
            {"title_page", title},
            {"categories", categories_json(app)},
            {"sections", sections_json(app)},
            {"fields", fields}};
}

// Template texts and file names are Windows-1252 bytes; JSON holds UTF-8. Every string in the
// tree comes from the template or is plain ASCII, so each is converted once, here.
void convert_strings_to_utf8(json& value) {
    if (value.is_string()) {
        // A string must pass through here only once. Byte 0xE9 becomes C3 A9, and a second pass
        // would turn each of those two bytes into a character of its own.
        value = windows1252_to_utf8(value.get_ref<const std::string&>());
    } else if (value.is_structured()) {
        // Going through an object this way visits its values and not its keys, which are plain
        // ASCII and need no conversion. Numbers, booleans and nulls match neither branch and stay
        // as they are.
        for (json& item : value) {
            convert_strings_to_utf8(item);
        }
    }
}

}  // namespace

// The tree must be complete before it is converted: a string added after the second step would
// stay in Windows-1252, and dump() throws if its bytes are not valid UTF-8.
json template_json(const Anappdefinition& app) {
    json out = template_json_of(app);
    convert_strings_to_utf8(out);
    return out;
}

}  // namespace talvo::tools
