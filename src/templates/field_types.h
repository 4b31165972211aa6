// Field types and composite subfield kinds: their codes, their names in a template, and the
// patient-record storage that each hands out when a field or subfield of the kind is made.
// Storage is spelled as a sequence of hand-outs in their order: 'b' one bit, 's' one string,
// 'L' a body-location block of kNumBodyLocations bits (one per body location).
#pragma once

#include <cstdint>
#include <span>

namespace talvo {

enum FieldTypeCode : std::int32_t {
    FLDTYPE_hardcoded = 1,
    FLDTYPE_checkbox = 2,
    FLDTYPE_yesno = 3,
    FLDTYPE_popup_list = 4,
    FLDTYPE_edit = 5,
    FLDTYPE_radio = 6,
    FLDTYPE_trigger_field = 7,
    FLDTYPE_yesno_popup = 8,
    FLDTYPE_checkbox_popup = 9,
    FLDTYPE_yesno_rgtlft = 10,
    FLDTYPE_checkbox_rgtlft = 11,
    FLDTYPE_rgtlft = 12,
    FLDTYPE_multiline_edit = 13,
    FLDTYPE_timestamp = 14,
    FLDTYPE_bodyloc = 15,
    FLDTYPE_edit_popup = 16,
    FLDTYPE_yesno_edit_popup = 17,
    FLDTYPE_checkbox_edit_popup = 18,
    FLDTYPE_checkbox_edit = 19,
    FLDTYPE_radio_pair = 20,
    FLDTYPE_yesno_bodyloc = 21,
    FLDTYPE_checkbox_bodyloc = 22,
    FLDTYPE_yesno_edit = 23,
    FLDTYPE_checkbox_pair = 24,
    // 25 is not a field type.
    FLDTYPE_label = 26,
    FLDTYPE_bold_label = 27,
    FLDTYPE_composite = 28,
    // Kinds that exist only as composite subfields.
    FLDTYPE_linefeed = 29,
    FLDTYPE_tab = 30,
    FLDTYPE_move_right = 31,
    FLDTYPE_move_right_to = 32,
};

struct FieldKindInfo {
    const char* name;     // the "FIELD TYPE" or "SUBFIELD TYPE" value
    std::int32_t code;    // type code, or subfield kind
    const char* storage;  // hand-outs in order: 'b', 's', 'L'
};

// The "FIELD TYPE" values in code order.
std::span<const FieldKindInfo> field_types();
// The "SUBFIELD TYPE" values.
std::span<const FieldKindInfo> subfield_types();

// The entry whose name equals name exactly, or nullptr.
const FieldKindInfo* find_field_type(const char* name);
const FieldKindInfo* find_subfield_type(const char* name);
// The field type of a code, or nullptr (25 and codes outside 1 to 28).
const FieldKindInfo* field_type_of_code(std::int32_t code);
// The subfield kind's entry by code, or nullptr. The label kind (26), which a
// "SUBFIELD LABEL" line makes, has the name "label" and no storage.
const FieldKindInfo* subfield_kind_of_code(std::int32_t code);

// Subfield kinds that count towards the popup limit of a composite field.
bool is_popup_subfield(std::int32_t kind);

}  // namespace talvo
