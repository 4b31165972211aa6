// The field pass: the template-level age and group settings, and every field block compiled
// by build_fieldrec into a field record, handing out the patient-record storage of each
// field as its dbids. Ends by building the field header.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "support/alert.h"
#include "support/dsstring.h"
#include "support/failure.h"
#include "support/file_helpers.h"
#include "support/trace.h"
#include "templates/appdefinition.h"
#include "templates/body_locations.h"
#include "templates/field_header.h"
#include "templates/field_record.h"
#include "templates/field_types.h"
#include "templates/template_keywords.h"
#include "templates/template_pass.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

using namespace keywords;

// The one value that a database bit id line may have; it is checked and nothing is stored for it.
constexpr const char* kDoneWithPatientBit = "PDBBIT_PI_done_with_patient";
// Upper age limit for the ranges that include adults: 2000 months is 166 years and 8 months.
constexpr std::int32_t kOldestAgeMonths = 2000;

// The state of one field block.
struct FieldBlock {
    bool composite = false;
    std::int32_t listEntries = 0;  // e: entries of the list in progress
    // Subfields begun so far, which is also the index of the next one.
    std::int32_t subfields = 0;
    // A composite starts with one line and each linefeed subfield adds one, so two linefeeds give
    // three lines.
    std::int32_t lineCount = 1;
    // Labels written so far; LABEL and SUBFIELD LABEL lines draw on this same count, so a label's
    // number differs from its subfield's number.
    std::int32_t labels = 0;
    std::int32_t dbids = 0;
    // The subfield that attribute and list keywords apply to; it stays 0 in a field that is not
    // composite.
    std::int32_t currentSubfield = 0;
    std::int32_t popups = 0;
};

// count * per_count + extra months, which must fit the 16-bit age slots of a field record.
std::int32_t age_months(std::int32_t count, std::int32_t per_count, std::int32_t extra) {
    // The product is formed in 64 bits, so a huge number in the template cannot wrap round into
    // the valid range before the check. For example, 3000 years is 36000 months and is refused, as
    // the limit is 32767.
    std::int64_t months = std::int64_t{count} * per_count + extra;
    check_assertion_void(months >= INT16_MIN && months <= INT16_MAX, "Invalid AGE RANGE");
    return static_cast<std::int32_t>(months);
}

}  // namespace

// Walks the template once. Only the first read passes the file; later reads pass null to go on in
// it. build_fieldrec itself reads on to its END FIELD, so this loop sees only the lines between
// field blocks. Settings take effect in file order, and a field uses the values that stand when
// its block is read.
void Anappdefinition::build_fields() {
    field_header::partition(theFieldHeaderRecord);
    TemplatePassFile file(fileName.c_str());
    numFields = 0;
    numBitsRequired = 0;
    numStringsRequired = 0;
    // Only this pass reads every line, so it alone tells of unknown keywords, once each.
    struct Watch {
        bool& on;
        // Runs on every way out of the function, an exception included, so later passes do not
        // inherit the watch.
        ~Watch() { on = false; }
    } watch{watchKeywords};
    watchKeywords = static_cast<bool>(unknownKeywordHook);
    for (int more = read_template_line(file.get()); more; more = read_template_line(nullptr)) {
        if (keyword.equals(kBeginField)) {
            template_yield();
            build_fieldrec();
        } else {
            apply_template_setting();
        }
    }
    // The table is indexed by field number from 1, so the highest number must stay below the table
    // size.
    check_assertion_void(numFields < kFieldTableSize, "Too many fields");
    trace_printf("total fields %d, MAX %d\n", numFields, kFieldTableSize);
    build_field_header();
}

// Changes the settings used by the field blocks that follow; fields already built keep their ages
// and group ids. Lines with other keywords change nothing here.
void Anappdefinition::apply_template_setting() {
    std::int32_t n = template_number(value.c_str());
    if (keyword.equals(kInfantMaxMonths)) {
        infantMaxMonths = age_months(n, 1, 0);
    } else if (keyword.equals(kInfantMaxYears)) {
        // A maximum in years covers the whole last year: 1 year gives 12 + 11 = 23 months, so a
        // child minimum of 2 years (24 months) follows on without a gap.
        infantMaxMonths = age_months(n, 12, 11);
    } else if (keyword.equals(kChildMinYears)) {
        childMinMonths = age_months(n, 12, 0);
    } else if (keyword.equals(kChildMaxYears)) {
        childMaxMonths = age_months(n, 12, 11);
    } else if (keyword.equals(kAdultMinYears)) {
        adultMinMonths = age_months(n, 12, 0);
    } else if (keyword.equals(kCreateAutoGroupId)) {
        // Fields whose group id is "auto" share the current number, so raising it starts a new
        // group.
        ++autoGroupId;
    }
}

// Compiles one block, from the BEGIN FIELD line already read to its END FIELD. Each line is looked
// up in the keyword table and written straight into a scratch record, with running counts kept in
// block. At the end the record is compacted, stored in the entry as its image, and the entry is
// appended to the list.
void Anappdefinition::build_fieldrec() {
    check_assertion_void(numFields < kMaxFields, "Too many fields");
    ++numFields;
    const std::int32_t number = numFields;
    auto entry = std::make_unique<Afieldentry>();
    // The table gets a plain pointer, while the entry is owned here until the list takes it over
    // at the end.
    arrFieldRecords[static_cast<std::size_t>(number)] = entry.get();
    // An entry whose block fails leaves no pointer behind in the field table.
    struct TableGuard {
        Afieldentry*& slot;
        bool done = false;
        ~TableGuard() {
            if (!done) {
                slot = nullptr;
            }
        }
    } guard{arrFieldRecords[static_cast<std::size_t>(number)]};

    // Zero counts as not set, so the template must give these four ages, none of them zero, before
    // its first BEGIN FIELD.
    check_assertion_void(
        infantMaxMonths != 0 && childMinMonths != 0 && childMaxMonths != 0 && adultMinMonths != 0,
        "Age ranges not set");

    // One working record serves every field block: a fresh record each time, made new in
    // place by clearing only what the last block changed.
    if (!fieldScratch) {
        fieldScratch = std::make_unique<Arecord>();
    } else {
        fieldScratch->renew(fieldScratchChanged);
    }
    // Assumes the worst while the block is being read: if it fails midway, the next renew clears
    // the whole data area. The measured extent replaces this only after a proper end.
    fieldScratchChanged = Arecord::kDataAreaSize;  // until this block ends
    std::size_t changed = 0;
    Arecord& record = *fieldScratch;
    FieldBlock block;
    check_assertion_void(keyword.equals(kBeginField), "Bad token in build_fieldrec");

    // Gives out storage by the letters of a type's storage string, in order. Bits and strings are
    // numbered separately across the whole template: with 10 bits and 4 strings already given,
    // "bs" writes dbids 10 and 4 and leaves the counts at 11 and 5. A dbid alone does not tell
    // which of the two it means.
    auto hand_out = [&](const char* storage) {
        for (const char* kind = storage; *kind != '\0'; ++kind) {
            if (*kind == 'b') {
                field_record::set_dbid(record, block.dbids, numBitsRequired);
                ++numBitsRequired;
                ++block.dbids;
            } else if (*kind == 's') {
                field_record::set_dbid(record, block.dbids, numStringsRequired);
                ++numStringsRequired;
                ++block.dbids;
            } else {
                // A body-location block: its dbid is the field's last one.
                field_record::set_dbid(record, block.dbids, numBitsRequired);
                // Reserves a run of bits, one per body location; the dbid holds only the first of
                // them.
                numBitsRequired += kNumBodyLocations;
            }
        }
    };
    // Checks that another subfield may begin and makes it the current one. It does not count it:
    // the caller raises block.subfields after writing the kind.
    auto new_subfield = [&]() {
        check_assertion_void(block.composite, "Not composite in subfield type");
        check_assertion_void(block.subfields != field_record::kMaxSubfields, "Too many subfields");
        block.currentSubfield = block.subfields;
    };

    bool ended = false;
    // ended is tested first, so no line after END FIELD is read here and the caller goes on with
    // the next one.
    while (!ended && read_template_line(nullptr)) {
        const char* text = value.c_str();
        // Taken before the switch, so in the two cases that begin a subfield it still names the
        // previous one; those use block.currentSubfield instead.
        const std::int32_t s = block.currentSubfield;
        const FieldKeywordEntry* known = find_field_keyword(
            std::string_view(keyword.c_str(), static_cast<std::size_t>(keyword.length())));
        // Everything a keyword writes (a compact included) lies inside the shape the record
        // has when the keyword is handled; a field type first lays out its own shape and
        // writes only inside that one (counted once it is laid out).
        if (known == nullptr || known->kind != FieldKeyword::field_type) {
            // The largest extent is kept, because the record may have a smaller shape later in the
            // block.
            changed = std::max<std::size_t>(changed, record.data_size());
        }
        if (known == nullptr) {
            // The print controls; any other keyword is ignored.
            if (!keyword.contains("//")) {
                apply_print_control(*entry, keyword.c_str(), text);
            }
            continue;
        }
        switch (known->kind) {
            case FieldKeyword::end_field:
                if (block.composite) {
                    // The totals are known only here. In a composite the counted lines replace
                    // whatever a number-of-lines keyword wrote earlier.
                    field_record::set_num_subfields(record, block.subfields);
                    field_record::set_line_count(record, block.lineCount);
                }
                record.compact();
                ended = true;
                break;
            case FieldKeyword::field_type: {
                // A second type would lay the record out anew under the subfields already written.
                check_assertion_void(!block.composite, "Already composite in field type");
                const FieldKindInfo* type = find_field_type(text);
                check_assertion_void(type != nullptr, "invalid field type");
                // This also writes the default sex, ages, complexity and line count, so the type
                // must come before the keywords that set them; values given earlier would be
                // overwritten.
                do_specific_field_partition(record, type->code);
                changed = std::max<std::size_t>(changed, record.data_size());
                if (type->code == FLDTYPE_composite) {
                    block.composite = true;
                }
                hand_out(type->storage);
                break;
            }
            case FieldKeyword::subfield_type: {
                new_subfield();
                const FieldKindInfo* kind = find_subfield_type(text);
                check_assertion_void(kind != nullptr, "invalid subfield type");
                if (is_popup_subfield(kind->code)) {
                    // Popup subfields have a limit of their own, besides the one on all subfields.
                    check_assertion_void(block.popups < field_record::kMaxPopupSubfields,
                                         "Too many popups");
                    ++block.popups;
                }
                field_record::set_subfield_kind(record, block.currentSubfield, kind->code);
                ++block.subfields;
                if (kind->code == FLDTYPE_linefeed) {
                    ++block.lineCount;
                }
                hand_out(kind->storage);
                break;
            }
            case FieldKeyword::subfield_label:
                new_subfield();
                // A label subfield takes both a subfield number and the next label number. If a
                // composite holds an edit, a label, an edit and a label, the labels are subfields
                // 1 and 3 but label numbers 0 and 1.
                field_record::set_subfield_kind(record, block.currentSubfield, FLDTYPE_label);
                ++block.subfields;
                field_record::set_label(record, block.labels, text);
                ++block.labels;
                break;
            case FieldKeyword::label:
                field_record::set_label(record, block.labels, text);
                ++block.labels;
                break;
            case FieldKeyword::trailing_label:
                field_record::set_trailing_label(record, text);
                break;
            case FieldKeyword::sex: {
                // Stays -1 for an unknown word, which the check below refuses.
                std::int32_t sex = -1;
                if (value.equals("male")) {
                    sex = 0;
                } else if (value.equals("female")) {
                    sex = 1;
                } else if (value.equals("both")) {
                    sex = 2;
                }
                check_assertion_void(sex >= 0, "invalid SEX value");
                field_record::set_sex(record, sex);
                break;
            }
            case FieldKeyword::age_range: {
                // Stays 0 for the ranges that begin with infants.
                std::int32_t low = 0;
                std::int32_t high = 0;
                if (value.equals("infant")) {
                    high = infantMaxMonths;
                } else if (value.equals("infant|child")) {
                    high = childMaxMonths;
                } else if (value.equals("child")) {
                    low = childMinMonths;
                    high = childMaxMonths;
                    alert_label_int(field_record::label(record, 0), high);
                } else if (value.equals("child|adult")) {
                    low = childMinMonths;
                    high = kOldestAgeMonths;
                } else if (value.equals("adult")) {
                    low = adultMinMonths;
                    high = kOldestAgeMonths;
                } else {
                    report_assertion_failure("Invalid AGE RANGE");
                }
                field_record::set_min_age(record, low);
                field_record::set_max_age(record, high);
                break;
            }
            case FieldKeyword::min_age_months:
                field_record::set_min_age(record, age_months(template_number(text), 1, 0));
                break;
            case FieldKeyword::max_age_months:
                field_record::set_max_age(record, age_months(template_number(text), 1, 0));
                break;
            case FieldKeyword::min_age_years:
                field_record::set_min_age(record, age_months(template_number(text), 12, 0));
                break;
            case FieldKeyword::max_age_years:
                // As with the template settings, the last year counts in full: 5 years gives 5 *
                // 12 + 11 = 71 months.
                field_record::set_max_age(record, age_months(template_number(text), 12, 11));
                break;
            case FieldKeyword::complexity_level:
                field_record::set_complexity(record, template_number(text));
                break;
            case FieldKeyword::num_lines:
                field_record::set_line_count(record, template_number(text));
                break;
            case FieldKeyword::absolute_x:
                field_record::set_absolute_x(record, template_number(text));
                break;
            case FieldKeyword::relative_y:
                field_record::set_relative_y(record, template_number(text));
                break;
            case FieldKeyword::database_bit_id:
                check_assertion_void(value.equals(kDoneWithPatientBit),
                                     "couldn't interpret database bit id");
                break;
            case FieldKeyword::capacity:
                // Like the other attributes below, this goes to the latest subfield, so in a
                // composite the line must follow the one that begins its subfield.
                field_record::set_capacity(record, s, template_number(text));
                break;
            case FieldKeyword::field_align:
                field_record::set_field_align(record, s, template_number(text));
                break;
            case FieldKeyword::screen_width:
                field_record::set_screen_width(record, s, template_number(text));
                break;
            case FieldKeyword::numeric:
                field_record::set_numeric(record, s, true);
                break;
            case FieldKeyword::group_id:
                field_record::set_group_id(
                    record, s, value.equals("auto") ? autoGroupId : template_number(text));
                break;
            case FieldKeyword::operand:
                field_record::set_operand(record, s, template_number(text));
                break;
            case FieldKeyword::diagram: {
                // Zero means the name is unknown. The number goes into the same slot as an
                // operand, so the later of the two keywords wins.
                std::int32_t diagram = diagram_number(text);
                check_assertion_void(diagram != 0, "Invalid diagram name");
                field_record::set_operand(record, s, diagram);
                break;
            }
            case FieldKeyword::begin_list:
                // A nonzero count means that list entries came before this line without an END
                // LIST to close them.
                check_assertion_void(block.listEntries == 0, "Begin list with num entries != 0");
                break;
            case FieldKeyword::list_entry:
                // An empty entry is stored as one space, so that its string is not empty.
                field_record::set_list_entry(record, s, block.listEntries,
                                             value.length() == 0 ? " " : text);
                ++block.listEntries;
                break;
            case FieldKeyword::end_list:
                field_record::set_list_count(record, s, block.listEntries);
                // Without this reset the next subfield's list would not begin at entry 0, and its
                // BEGIN LIST would fail.
                block.listEntries = 0;
                break;
            case FieldKeyword::flag:
                // The keyword table supplies both the flag and its value, so this one case serves
                // keywords that set a flag and keywords that clear one.
                field_record::set_flag(record, known->flag, known->on);
                break;
            case FieldKeyword::create_auto_group_id:
                ++autoGroupId;
                break;
            case FieldKeyword::field_idtag:
                add_id_tag(text, number);
                break;
            case FieldKeyword::duplicate:
                copy_tagged_field(record, text);
                break;
            case FieldKeyword::begin_field:
                // A block without its END FIELD would swallow this field, and the subsection
                // records, which count BEGIN FIELD lines, would name the wrong fields.
                report_assertion_failure("BEGIN FIELD inside field");
        }
    }
    // A block cut off by the end of the file is refused for the same reason.
    check_assertion_void(ended, "EOF inside field");
    fieldScratchChanged = changed;

    entry->set_image(record);
    guard.done = true;
    lstFieldRecords.append(std::move(entry));
}

// Copies ages, complexity and sex out of the finished field records and adds the totals. It runs
// after the last block, as only then are the field count and storage totals final.
void Anappdefinition::build_field_header() {
    Arecord& header = theFieldHeaderRecord;
    for (std::int32_t n = 1; n <= numFields; ++n) {
        const Arecord& field = *arrFieldRecords[static_cast<std::size_t>(n)]->record;
        field_header::set_min_age(header, n, field_record::min_age(field));
        field_header::set_max_age(header, n, field_record::max_age(field));
        field_header::set_field_byte(header, n,
                                     field_header::make_field_byte(field_record::complexity(field),
                                                                   field_record::sex(field)));
    }
    field_header::set_num_fields(header, numFields);
    dsstring time_text;
    time_string(static_cast<std::uint32_t>(timeStamp), time_text);
    field_header::set_time_text(header, time_text.c_str());
    field_header::set_time_stamp(header, timeStamp);
    field_header::set_bits_required(header, numBitsRequired);
    field_header::set_strings_required(header, numStringsRequired);
    trace_printf("Num bits required: %d\n", numBitsRequired);
    trace_printf("Num strings required: %d\n", numStringsRequired);
    header.compact();
    // partition checked the empty shape; this checks the size once the strings are in and the
    // record is compacted.
    field_header::check_packed_size(header);
}

}  // namespace talvo
