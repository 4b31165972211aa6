/*
 * Holds two constant tables, one of the field types and one of the kinds a composite field's
 * subfields can have, and answers lookups in them by name or by code. Each public lookup picks its
 * table and runs a shared linear search, so what a name or code means depends on which table is
 * asked. The label subfield kind is kept outside its table and is reached by code alone. Results
 * point into constant data that lives as long as the program, so callers may keep them and must
 * not free them.
 */
#include "templates/field_types.h"

#include <array>
#include <cstring>

namespace talvo {
namespace {

// The order of the letters in a storage string matters as well as their number: for "yesno popup",
// "bbs" makes dbids 0 and 1 bits and dbid 2 a string.
constexpr std::array kFieldTypes = {
    FieldKindInfo{"hardcoded", FLDTYPE_hardcoded, ""},
    FieldKindInfo{"checkbox", FLDTYPE_checkbox, "b"},
    FieldKindInfo{"yesno", FLDTYPE_yesno, "bb"},
    FieldKindInfo{"popup list", FLDTYPE_popup_list, "s"},
    FieldKindInfo{"edit", FLDTYPE_edit, "s"},
    FieldKindInfo{"radio", FLDTYPE_radio, "b"},
    FieldKindInfo{"trigger field", FLDTYPE_trigger_field, "s"},
    FieldKindInfo{"yesno popup", FLDTYPE_yesno_popup, "bbs"},
    FieldKindInfo{"checkbox popup", FLDTYPE_checkbox_popup, "bs"},
    FieldKindInfo{"yesno rgtlft", FLDTYPE_yesno_rgtlft, "bbbb"},
    FieldKindInfo{"checkbox rgtlft", FLDTYPE_checkbox_rgtlft, "bbb"},
    FieldKindInfo{"rgtlft", FLDTYPE_rgtlft, "bb"},
    FieldKindInfo{"multiline edit", FLDTYPE_multiline_edit, "s"},
    FieldKindInfo{"timestamp", FLDTYPE_timestamp, "s"},
    FieldKindInfo{"bodyloc", FLDTYPE_bodyloc, "L"},
    FieldKindInfo{"edit popup", FLDTYPE_edit_popup, "ss"},
    FieldKindInfo{"yesno edit popup", FLDTYPE_yesno_edit_popup, "bbss"},
    FieldKindInfo{"checkbox edit popup", FLDTYPE_checkbox_edit_popup, "bss"},
    FieldKindInfo{"checkbox edit", FLDTYPE_checkbox_edit, "bs"},
    FieldKindInfo{"radio pair", FLDTYPE_radio_pair, "bb"},
    FieldKindInfo{"yesno bodyloc", FLDTYPE_yesno_bodyloc, "bbL"},
    FieldKindInfo{"checkbox bodyloc", FLDTYPE_checkbox_bodyloc, "bL"},
    FieldKindInfo{"yesno edit", FLDTYPE_yesno_edit, "bbs"},
    FieldKindInfo{"checkbox pair", FLDTYPE_checkbox_pair, "bb"},
    FieldKindInfo{"label", FLDTYPE_label, ""},
    FieldKindInfo{"bold label", FLDTYPE_bold_label, ""},
    FieldKindInfo{"composite", FLDTYPE_composite, ""},
};

constexpr std::array kSubfieldTypes = {
    FieldKindInfo{"yesno", FLDTYPE_yesno, "bb"},
    FieldKindInfo{"checkbox", FLDTYPE_checkbox, "b"},
    FieldKindInfo{"popup list", FLDTYPE_popup_list, "s"},
    FieldKindInfo{"trigger field", FLDTYPE_trigger_field, "s"},
    FieldKindInfo{"edit", FLDTYPE_edit, "s"},
    FieldKindInfo{"radio", FLDTYPE_radio, "b"},
    FieldKindInfo{"linefeed", FLDTYPE_linefeed, ""},
    FieldKindInfo{"tab", FLDTYPE_tab, ""},
    FieldKindInfo{"move right", FLDTYPE_move_right, ""},
    FieldKindInfo{"move right to", FLDTYPE_move_right_to, ""},
};

// Kept out of kSubfieldTypes, so subfield_types() does not list it and find_subfield_type("label")
// returns nullptr, although "label" is a valid field type name.
constexpr FieldKindInfo kSubfieldLabel{"label", FLDTYPE_label, ""};

// The match is exact, including case and blanks. The name must be a terminated string, not null,
// because strcmp reads it at once.
template <typename Table>
const FieldKindInfo* find_by_name(const Table& table, const char* name) {
    for (const FieldKindInfo& info : table) {
        if (std::strcmp(info.name, name) == 0) {
            return &info;
        }
    }
    return nullptr;
}

// Compares codes rather than indexing by them, since position and code drift apart: code 24 is at
// index 23, but 26 is at index 24.
template <typename Table>
const FieldKindInfo* find_by_code(const Table& table, std::int32_t code) {
    for (const FieldKindInfo& info : table) {
        if (info.code == code) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace

std::span<const FieldKindInfo> field_types() {
    return kFieldTypes;
}
std::span<const FieldKindInfo> subfield_types() {
    return kSubfieldTypes;
}

const FieldKindInfo* find_field_type(const char* name) {
    return find_by_name(kFieldTypes, name);
}

const FieldKindInfo* find_subfield_type(const char* name) {
    return find_by_name(kSubfieldTypes, name);
}

const FieldKindInfo* field_type_of_code(std::int32_t code) {
    return find_by_code(kFieldTypes, code);
}

const FieldKindInfo* subfield_kind_of_code(std::int32_t code) {
    if (code == FLDTYPE_label) {
        return &kSubfieldLabel;
    }
    return find_by_code(kSubfieldTypes, code);
}

bool is_popup_subfield(std::int32_t kind) {
    return kind == FLDTYPE_popup_list || kind == FLDTYPE_trigger_field;
}

}  // namespace talvo
