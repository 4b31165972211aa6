// A field record: the compiled form of one field block. Its shape follows the field type
// (do_specific_field_partition); its int16 slots, bits and strings hold the type, the
// attributes, the labels, the list entries and the dbids, the numbers under which the field's
// data lies in a patient record. The handheld and the printout read the same slots.
// Subfields, labels, list entries and dbids count from 0.
#pragma once

#include <cstdint>
#include <string>

#include "records/arecord.h"

namespace talvo {

namespace field_record {

// The shape of a field record for a group of field types.
struct Layout {
    std::uint32_t int16s;
    std::uint32_t bits;
    std::uint32_t strings;
    std::uint32_t string_store;
    std::uint32_t raw_store;
    std::int32_t first_list_string;
};
// Types 1, 19, 20, 23, 24.
inline constexpr Layout kPlainLayout{32, 128, 8, 256, 0, 9};
// Types 2, 3, 5, 6, 10 to 15, 21, 22, 26, 27.
inline constexpr Layout kSmallLayout{32, 128, 4, 256, 0, 9};
// Types 4, 7, 8, 9, 16, 17, 18.
inline constexpr Layout kListLayout{32, 128, 24, 768, 0, 9};
// Type 28.
inline constexpr Layout kCompositeLayout{257, 128, 545, 1024, 0, 33};

// int16 slots.
inline constexpr std::int32_t kSlotType = 0;
inline constexpr std::int32_t kSlotSex = 1;     // 0 male, 1 female, 2 both
inline constexpr std::int32_t kSlotMinAge = 2;  // months
inline constexpr std::int32_t kSlotMaxAge = 3;  // months
inline constexpr std::int32_t kSlotComplexity = 4;
inline constexpr std::int32_t kSlotFirstDbid = 5;  // dbid i in slot 5 + i
inline constexpr std::int32_t kMaxDbids = 16;
inline constexpr std::int32_t kSlotLineCount = 27;
inline constexpr std::int32_t kSlotAbsoluteX = 28;
inline constexpr std::int32_t kSlotRelativeY = 29;
inline constexpr std::int32_t kSlotNumSubfields = 30;
inline constexpr std::int32_t kSlotFirstListString = 31;
// Per-subfield attributes: subfield 0 in its own slot, subfield s (1 to 31) in base + s.
inline constexpr std::int32_t kSlotListCount0 = 21;
inline constexpr std::int32_t kSlotCapacity0 = 22;
inline constexpr std::int32_t kSlotFieldAlign0 = 23;
inline constexpr std::int32_t kSlotScreenWidth0 = 24;
inline constexpr std::int32_t kSlotGroupId0 = 25;
inline constexpr std::int32_t kSlotOperand0 = 26;  // a body-location field's diagram number
inline constexpr std::int32_t kFieldAlignBase = 33;
inline constexpr std::int32_t kCapacityBase = 65;
inline constexpr std::int32_t kScreenWidthBase = 97;
inline constexpr std::int32_t kGroupIdBase = 161;
inline constexpr std::int32_t kListCountBase = 193;
inline constexpr std::int32_t kOperandBase = 225;
// Subfield kind of subfield s (0 to 32) in slot kKindBase + s.
inline constexpr std::int32_t kKindBase = 129;

// Subfield limits.
inline constexpr std::int32_t kMaxSubfields = 32;
inline constexpr std::int32_t kMaxPopupSubfields = 6;
inline constexpr std::int32_t kMaxListEntries = 16;
inline constexpr std::int32_t kMaxLabels = 8;
inline constexpr std::int32_t kMaxCompositeLabels = 32;

// Strings: the trailing label, then label i in string 1 + i; entry e of subfield s's list in
// string (slot 31) + 16 s + e.
inline constexpr std::int32_t kStringTrailingLabel = 0;
inline constexpr std::int32_t kStringFirstLabel = 1;

// Defaults stored when the type is set.
inline constexpr std::int32_t kDefaultSex = 2;
inline constexpr std::int32_t kDefaultMinAge = 0;
inline constexpr std::int32_t kDefaultMaxAge = 2000;
inline constexpr std::int32_t kDefaultComplexity = 2;
inline constexpr std::int32_t kDefaultLineCount = 1;

// Flag bits; bit s (0 to 31) is subfield s's numeric flag.
enum Flag : std::int32_t {
    kFlagSuppressLinefeed = 33,
    kFlagFormfeed = 34,
    kFlagLabelOnRight = 35,
    kFlagSuppressYesnoLabel = 36,
    kFlagSuppressRgtlftLabel = 37,
    kFlagNotBillable = 38,
    kFlagExclusive = 39,
    kFlagIndent = 40,
    kFlagPopupOnNextLine = 41,
    kFlagEditOnNextLine = 42,
    kFlagBillableGroupMember = 43,
};

// The layout of a field type code; "Unknown field type in do_specific_field_partition" for
// any code that is not a field type.
const Layout& layout_of_type(std::int32_t type_code);

}  // namespace field_record

// Lays the record out for the type (clearing it), then stores the type code, the defaults
// (sex 2, ages 0 to 2000 months, complexity level 2, line count 1) and the first list string.
void do_specific_field_partition(Arecord& record, std::int32_t type_code);

namespace field_record {

void set_type(Arecord& record, std::int32_t value);
std::int32_t type(const Arecord& record);
bool is_composite(const Arecord& record);
void set_sex(Arecord& record, std::int32_t value);
std::int32_t sex(const Arecord& record);
void set_min_age(Arecord& record, std::int32_t months);
std::int32_t min_age(const Arecord& record);
void set_max_age(Arecord& record, std::int32_t months);
std::int32_t max_age(const Arecord& record);
void set_complexity(Arecord& record, std::int32_t value);
std::int32_t complexity(const Arecord& record);
void set_line_count(Arecord& record, std::int32_t value);
std::int32_t line_count(const Arecord& record);
void set_absolute_x(Arecord& record, std::int32_t value);
std::int32_t absolute_x(const Arecord& record);
void set_relative_y(Arecord& record, std::int32_t value);
std::int32_t relative_y(const Arecord& record);

// i of 16 or more fails "Too many dbid's in one field" (also when read).
void set_dbid(Arecord& record, std::int32_t i, std::int32_t value);
// Dbid i (an unsigned 16-bit value) plus base: the patient record's first field bit or
// first field string.
std::int32_t dbid(const Arecord& record, std::int32_t i, std::int32_t base = 0);

// 33 or more fails "which oob" when set and "num subfields oob" when read.
void set_num_subfields(Arecord& record, std::int32_t count);
std::int32_t num_subfields(const Arecord& record);

// s of 33 or more fails "which subfield oob".
void set_subfield_kind(Arecord& record, std::int32_t s, std::int32_t kind);
std::int32_t subfield_kind(const Arecord& record, std::int32_t s);

// The patient-record storage of a field in dbid order, one character per hand-out: 'b' a
// bit, 's' a string, 'L' a block of body-location bits. Empty for an unknown type.
std::string storage(const Arecord& record);
void set_group_id(Arecord& record, std::int32_t s, std::int32_t value);
std::int32_t group_id(const Arecord& record, std::int32_t s);
void set_operand(Arecord& record, std::int32_t s, std::int32_t value);
std::int32_t operand(const Arecord& record, std::int32_t s);

// s of 32 or more fails "subfield num oob".
void set_capacity(Arecord& record, std::int32_t s, std::int32_t value);
std::int32_t capacity(const Arecord& record, std::int32_t s);
void set_field_align(Arecord& record, std::int32_t s, std::int32_t value);
std::int32_t field_align(const Arecord& record, std::int32_t s);
void set_screen_width(Arecord& record, std::int32_t s, std::int32_t value);
std::int32_t screen_width(const Arecord& record, std::int32_t s);
void set_list_count(Arecord& record, std::int32_t s, std::int32_t count);
std::int32_t list_count(const Arecord& record, std::int32_t s);

void set_numeric(Arecord& record, std::int32_t s, bool on);
bool numeric(const Arecord& record, std::int32_t s);
void set_flag(Arecord& record, Flag flag, bool on);
bool flag(const Arecord& record, Flag flag);
// The inverse of the not-billable flag.
bool is_billable(const Arecord& record);

// i of 8 or more fails "Too many labels for one field"; in a composite field i of 32 or more
// fails "Too many labels for composite field" instead. The same limits guard reading.
void set_label(Arecord& record, std::int32_t i, const char* text);
const char* label(const Arecord& record, std::int32_t i);
void set_trailing_label(Arecord& record, const char* text);
const char* trailing_label(const Arecord& record);
bool has_trailing_label(const Arecord& record);

// Entry e of subfield s's list. Setting: e of 16 or more fails "too many list items", s of 32
// or more "subfieldnum oob". Reading: e of 16 or more fails "list entrynum oob", s of 32 or
// more "subfieldnum oob".
void set_list_entry(Arecord& record, std::int32_t s, std::int32_t e, const char* text);
const char* list_entry(const Arecord& record, std::int32_t s, std::int32_t e);

}  // namespace field_record

}  // namespace talvo
