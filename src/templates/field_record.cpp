/*
 * Lays out a field record for its type and gives access to its parts by name.
 * do_specific_field_partition has to run first: it chooses the layout and stores the type and the
 * first list string, which the label and list functions read back to find limits and positions.
 * Attributes of subfields are found from the subfield number, and a field that is not composite
 * uses subfield 0. Upper bounds are checked before many of the indexed accesses, but negative
 * numbers are not, so callers must pass indexes from 0.
 */
#include "templates/field_record.h"

#include "support/failure.h"
#include "templates/field_types.h"
#include "templates/record_layout.h"

namespace talvo {

namespace field_record {

// Types with a popup or trigger need room for list strings and get the list layout; a composite
// has its own. Other known types share the plain or the small one, and an unknown code is a
// failure, so a new type must be added here too.
const Layout& layout_of_type(std::int32_t type_code) {
    switch (type_code) {
        case FLDTYPE_hardcoded:
        case FLDTYPE_checkbox_edit:
        case FLDTYPE_radio_pair:
        case FLDTYPE_yesno_edit:
        case FLDTYPE_checkbox_pair:
            return kPlainLayout;
        case FLDTYPE_checkbox:
        case FLDTYPE_yesno:
        case FLDTYPE_edit:
        case FLDTYPE_radio:
        case FLDTYPE_yesno_rgtlft:
        case FLDTYPE_checkbox_rgtlft:
        case FLDTYPE_rgtlft:
        case FLDTYPE_multiline_edit:
        case FLDTYPE_timestamp:
        case FLDTYPE_bodyloc:
        case FLDTYPE_yesno_bodyloc:
        case FLDTYPE_checkbox_bodyloc:
        case FLDTYPE_label:
        case FLDTYPE_bold_label:
            return kSmallLayout;
        case FLDTYPE_popup_list:
        case FLDTYPE_trigger_field:
        case FLDTYPE_yesno_popup:
        case FLDTYPE_checkbox_popup:
        case FLDTYPE_edit_popup:
        case FLDTYPE_yesno_edit_popup:
        case FLDTYPE_checkbox_edit_popup:
            return kListLayout;
        case FLDTYPE_composite:
            return kCompositeLayout;
        default:
            report_assertion_failure("Unknown field type in do_specific_field_partition");
    }
}

}  // namespace field_record

void do_specific_field_partition(Arecord& record, std::int32_t type_code) {
    using namespace field_record;
    // Looked up before the record is touched, so an unknown type fails without changing it.
    const Layout& layout = layout_of_type(type_code);
    record.partition(layout.int16s, layout.bits, layout.strings, layout.string_store,
                     layout.raw_store);
    set_type(record, type_code);
    set_sex(record, kDefaultSex);
    set_min_age(record, kDefaultMinAge);
    set_max_age(record, kDefaultMaxAge);
    set_complexity(record, kDefaultComplexity);
    set_line_count(record, kDefaultLineCount);
    // The layouts put their lists at different strings. Keeping the start in the record lets
    // list_string work without knowing the layout.
    record.set_int16(kSlotFirstListString, layout.first_list_string);
}

namespace field_record {
namespace {

std::int32_t get_signed(const Arecord& record, std::int32_t slot) {
    // Slots are read as unsigned 16-bit values; this restores the sign, so a stored -5 (0xFFFB)
    // comes back as -5 and not 65531.
    return signed16(record.get_int16(slot));
}

// Slot of an attribute of subfield s: subfield 0 has its own slot, the others base + s.
std::int32_t subfield_slot(std::int32_t s, std::int32_t slot0, std::int32_t base) {
    // For s = 0 the result is slot0 and for s = 3 it is base + 3; base + 0 is not used here.
    return s == 0 ? slot0 : base + s;
}

void check_which_subfield(std::int32_t s) {
    // Accepts kMaxSubfields itself, unlike check_subfield_num. It guards the kind, group id and
    // operand slots.
    check_assertion_void(s <= kMaxSubfields, "which subfield oob");
}

void check_subfield_num(std::int32_t s) {
    check_assertion_void(s < kMaxSubfields, "subfield num oob");
}

void check_label_number(const Arecord& record, std::int32_t i) {
    // The limit depends on the stored type, so the type must be set before any label is written or
    // read.
    if (is_composite(record)) {
        check_assertion_void(i < kMaxCompositeLabels, "Too many labels for composite field");
    } else {
        check_assertion_void(i < kMaxLabels, "Too many labels for one field");
    }
}

std::int32_t list_string(const Arecord& record, std::int32_t s, std::int32_t e) {
    // Each subfield owns a block of kMaxListEntries strings, whether it fills them or not, so
    // entry 2 of subfield 1 is at first + kMaxListEntries + 2. A list's place therefore does not
    // depend on the length of the others.
    return get_signed(record, kSlotFirstListString) + kMaxListEntries * s + e;
}

}  // namespace

void set_type(Arecord& record, std::int32_t value) {
    record.set_int16(kSlotType, value);
}
std::int32_t type(const Arecord& record) {
    return get_signed(record, kSlotType);
}
bool is_composite(const Arecord& record) {
    return type(record) == FLDTYPE_composite;
}
void set_sex(Arecord& record, std::int32_t value) {
    record.set_int16(kSlotSex, value);
}
std::int32_t sex(const Arecord& record) {
    return get_signed(record, kSlotSex);
}
void set_min_age(Arecord& record, std::int32_t months) {
    record.set_int16(kSlotMinAge, months);
}
std::int32_t min_age(const Arecord& record) {
    return get_signed(record, kSlotMinAge);
}
void set_max_age(Arecord& record, std::int32_t months) {
    record.set_int16(kSlotMaxAge, months);
}
std::int32_t max_age(const Arecord& record) {
    return get_signed(record, kSlotMaxAge);
}
void set_complexity(Arecord& record, std::int32_t value) {
    record.set_int16(kSlotComplexity, value);
}
std::int32_t complexity(const Arecord& record) {
    return get_signed(record, kSlotComplexity);
}
void set_line_count(Arecord& record, std::int32_t value) {
    record.set_int16(kSlotLineCount, value);
}
std::int32_t line_count(const Arecord& record) {
    return get_signed(record, kSlotLineCount);
}
void set_absolute_x(Arecord& record, std::int32_t value) {
    record.set_int16(kSlotAbsoluteX, value);
}
std::int32_t absolute_x(const Arecord& record) {
    return get_signed(record, kSlotAbsoluteX);
}
void set_relative_y(Arecord& record, std::int32_t value) {
    record.set_int16(kSlotRelativeY, value);
}
std::int32_t relative_y(const Arecord& record) {
    return get_signed(record, kSlotRelativeY);
}

void set_dbid(Arecord& record, std::int32_t i, std::int32_t value) {
    // dbids are numbered from 0 within the field, across all its subfields.
    check_assertion_void(i < kMaxDbids, "Too many dbid's in one field");
    record.set_int16(kSlotFirstDbid + i, value);
}

std::int32_t dbid(const Arecord& record, std::int32_t i, std::int32_t base) {
    check_assertion_void(i < kMaxDbids, "Too many dbid's in one field");
    // Read as unsigned, unlike the other slots, so a storage number such as 40000 stays positive.
    // The base is added in 32 bits, so the sum does not wrap at 65535.
    return record.get_int16(kSlotFirstDbid + i) + base;
}

void set_num_subfields(Arecord& record, std::int32_t count) {
    // This is a count and not an index, so kMaxSubfields itself is allowed.
    check_assertion_void(count <= kMaxSubfields, "which oob");
    record.set_int16(kSlotNumSubfields, count);
}

std::int32_t num_subfields(const Arecord& record) {
    std::int32_t count = get_signed(record, kSlotNumSubfields);
    // Checked again on reading because callers such as storage use the count as a loop limit.
    check_assertion_void(count <= kMaxSubfields, "num subfields oob");
    return count;
}

void set_subfield_kind(Arecord& record, std::int32_t s, std::int32_t kind) {
    check_which_subfield(s);
    // Kinds lie in one run that includes subfield 0, so subfield_slot is not needed here.
    record.set_int16(kKindBase + s, kind);
}

std::int32_t subfield_kind(const Arecord& record, std::int32_t s) {
    check_which_subfield(s);
    return get_signed(record, kKindBase + s);
}

void set_group_id(Arecord& record, std::int32_t s, std::int32_t value) {
    check_which_subfield(s);
    record.set_int16(subfield_slot(s, kSlotGroupId0, kGroupIdBase), value);
}

std::int32_t group_id(const Arecord& record, std::int32_t s) {
    check_which_subfield(s);
    return get_signed(record, subfield_slot(s, kSlotGroupId0, kGroupIdBase));
}

void set_operand(Arecord& record, std::int32_t s, std::int32_t value) {
    check_which_subfield(s);
    // The slot serves both plain operands and diagram numbers.
    record.set_int16(subfield_slot(s, kSlotOperand0, kOperandBase), value);
}

std::int32_t operand(const Arecord& record, std::int32_t s) {
    check_which_subfield(s);
    return get_signed(record, subfield_slot(s, kSlotOperand0, kOperandBase));
}

void set_capacity(Arecord& record, std::int32_t s, std::int32_t value) {
    check_subfield_num(s);
    record.set_int16(subfield_slot(s, kSlotCapacity0, kCapacityBase), value);
}

std::int32_t capacity(const Arecord& record, std::int32_t s) {
    check_subfield_num(s);
    return get_signed(record, subfield_slot(s, kSlotCapacity0, kCapacityBase));
}

void set_field_align(Arecord& record, std::int32_t s, std::int32_t value) {
    check_subfield_num(s);
    record.set_int16(subfield_slot(s, kSlotFieldAlign0, kFieldAlignBase), value);
}

std::int32_t field_align(const Arecord& record, std::int32_t s) {
    check_subfield_num(s);
    return get_signed(record, subfield_slot(s, kSlotFieldAlign0, kFieldAlignBase));
}

void set_screen_width(Arecord& record, std::int32_t s, std::int32_t value) {
    check_subfield_num(s);
    record.set_int16(subfield_slot(s, kSlotScreenWidth0, kScreenWidthBase), value);
}

std::int32_t screen_width(const Arecord& record, std::int32_t s) {
    check_subfield_num(s);
    return get_signed(record, subfield_slot(s, kSlotScreenWidth0, kScreenWidthBase));
}

void set_list_count(Arecord& record, std::int32_t s, std::int32_t count) {
    check_subfield_num(s);
    // Writing entries does not update this count; it must be set once the list is complete.
    record.set_int16(subfield_slot(s, kSlotListCount0, kListCountBase), count);
}

std::int32_t list_count(const Arecord& record, std::int32_t s) {
    check_subfield_num(s);
    return get_signed(record, subfield_slot(s, kSlotListCount0, kListCountBase));
}

void set_numeric(Arecord& record, std::int32_t s, bool on) {
    // Bit s belongs to subfield s. These bits share one area with the flags, so a flag must not
    // have the number of a subfield.
    record.set_bit(s, on ? 1 : 0);
}
bool numeric(const Arecord& record, std::int32_t s) {
    return record.get_bit(s) != 0;
}
void set_flag(Arecord& record, Flag which, bool on) {
    record.set_bit(which, on ? 1 : 0);
}
bool flag(const Arecord& record, Flag which) {
    return record.get_bit(which) != 0;
}
bool is_billable(const Arecord& record) {
    // The stored bit has the opposite sense: a record in which it is clear is billable.
    return !flag(record, kFlagNotBillable);
}

void set_label(Arecord& record, std::int32_t i, const char* text) {
    check_label_number(record, i);
    record.set_string(kStringFirstLabel + i, text);
}

const char* label(const Arecord& record, std::int32_t i) {
    check_label_number(record, i);
    return record.get_string(kStringFirstLabel + i);
}

void set_trailing_label(Arecord& record, const char* text) {
    record.set_string(kStringTrailingLabel, text);
}

const char* trailing_label(const Arecord& record) {
    return record.get_string(kStringTrailingLabel);
}

bool has_trailing_label(const Arecord& record) {
    return record.get_string_length(kStringTrailingLabel) != 0;
}

void set_list_entry(Arecord& record, std::int32_t s, std::int32_t e, const char* text) {
    // This keeps a list inside its own block: entry kMaxListEntries of subfield 0 would be the
    // same string as entry 0 of subfield 1.
    check_assertion_void(e < kMaxListEntries, "too many list items");
    check_assertion_void(s < kMaxSubfields, "subfieldnum oob");
    record.set_string(list_string(record, s, e), text);
}

const char* list_entry(const Arecord& record, std::int32_t s, std::int32_t e) {
    check_assertion_void(e < kMaxListEntries, "list entrynum oob");
    check_assertion_void(s < kMaxSubfields, "subfieldnum oob");
    return record.get_string(list_string(record, s, e));
}

// Spells out the storage a field uses, in the letters that the field pass hands out by. A plain
// field takes them from its type; a composite joins those of its subfields in order, so its
// subfield count must already be written, which happens at END FIELD. An unknown type or kind adds
// nothing.
std::string storage(const Arecord& record) {
    std::int32_t type_code = type(record);
    if (type_code != FLDTYPE_composite) {
        const FieldKindInfo* info = field_type_of_code(type_code);
        return info != nullptr ? info->storage : "";
    }
    std::string hand_outs;
    for (std::int32_t s = 0; s < num_subfields(record); ++s) {
        const FieldKindInfo* info = subfield_kind_of_code(subfield_kind(record, s));
        if (info != nullptr) {
            hand_outs += info->storage;
        }
    }
    return hand_outs;
}

}  // namespace field_record

}  // namespace talvo
