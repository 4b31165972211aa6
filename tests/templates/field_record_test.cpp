// Field-record layouts and the limits of their accessors, and the field header's tables.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "templates/field_header.h"
#include "templates/field_record.h"
#include "templates/field_types.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
namespace fr = field_record;

// Lays out Arecords and checks where field values land in them. do_specific_field_partition shapes
// a record from a field type code, the field_record calls write through their own numbering, and
// get_int16, get_bit and get_string then show the raw slot that was hit. Limits are tested by
// their exact assertion text, because a call can be stopped by the accessor's limit or by the
// record's own slot count. The last test treats the field header the same way, down to single
// bytes of its image. Shape holds the sizes expected for a type code.
struct Shape {
    int int16s, bits, strings, store, first_list;
};
// Label n is kept in string slot n + 1, so 8 strings leave room for labels 0 to 6. The first list
// slot is 9 here too, although a record of this shape has no such slot.
constexpr Shape kPlain{32, 128, 8, 256, 9};
constexpr Shape kSmall{32, 128, 4, 256, 9};
// The 24 strings are slot 0, eight labels in slots 1 to 8 and fifteen list entries in slots 9 to
// 23.
constexpr Shape kList{32, 128, 24, 768, 9};
// 258 int16 slots are just enough for the highest one used, the operand of subfield 32 in slot 225
// + 32 = 257. Lists start at string 33, after slot 0 and the 32 labels.
constexpr Shape kComposite{258, 128, 546, 1024, 33};

TEST(FieldRecordLayout, EveryTypeHasItsShapeAndDefaults) {
    const std::pair<int, Shape> cases[] = {
        {1, kPlain},  {2, kSmall},  {3, kSmall},      {4, kList},   {5, kSmall},  {6, kSmall},
        {7, kList},   {8, kList},   {9, kList},       {10, kSmall}, {11, kSmall}, {12, kSmall},
        {13, kSmall}, {14, kSmall}, {15, kSmall},     {16, kList},  {17, kList},  {18, kList},
        {19, kPlain}, {20, kPlain}, {21, kSmall},     {22, kSmall}, {23, kPlain}, {24, kPlain},
        {26, kSmall}, {27, kSmall}, {28, kComposite},
    };
    for (const auto& [code, shape] : cases) {
        Arecord record;
        // Partitioning must drop what the record held before; the check below that no strings are
        // used would catch this one.
        record.set_string(3, "left over");
        do_specific_field_partition(record, code);
        EXPECT_EQ(record.num_int16s(), shape.int16s) << code;
        EXPECT_EQ(record.num_bits(), shape.bits) << code;
        EXPECT_EQ(record.num_strs(), shape.strings) << code;
        EXPECT_EQ(record.strstore_size(), shape.store) << code;
        EXPECT_EQ(record.rawstore_size(), 0) << code;
        EXPECT_EQ(record.layout_version(), 0) << code;
        EXPECT_EQ(record.get_int16(0), code);
        EXPECT_EQ(record.get_int16(1), 2) << code;     // sex: both
        EXPECT_EQ(record.get_int16(2), 0) << code;     // minimum age
        EXPECT_EQ(record.get_int16(3), 2000) << code;  // maximum age
        EXPECT_EQ(record.get_int16(4), 2) << code;     // complexity level
        EXPECT_EQ(record.get_int16(27), 1) << code;    // line count
        EXPECT_EQ(record.get_int16(31), shape.first_list) << code;
        EXPECT_EQ(record.num_strings_used(), 0) << code;
        EXPECT_TRUE(fr::is_billable(record)) << code;
    }
    // These codes lie below the range, in its one gap at 25, and above its end at 28.
    for (int code : {0, 25, 29, 32}) {
        Arecord record;
        EXPECT_EQ(assertion_message([&] { do_specific_field_partition(record, code); }),
                  "Unknown field type in do_specific_field_partition")
            << code;
    }
}

TEST(FieldRecordLayout, LabelsAndListsWithinTheLayout) {
    Arecord plain;
    do_specific_field_partition(plain, FLDTYPE_checkbox_edit);
    fr::set_label(plain, 6, "seventh");
    EXPECT_STREQ(plain.get_string(7), "seventh");
    // Label 7 passes the label limit, as the list record below shows, but it needs string slot 8
    // and this record ends at slot 7.
    EXPECT_EQ(assertion_message([&] { fr::set_label(plain, 7, "x"); }), "Invalid string number");

    Arecord small;
    do_specific_field_partition(small, FLDTYPE_yesno);
    fr::set_label(small, 2, "third");
    EXPECT_EQ(assertion_message([&] { fr::set_label(small, 3, "x"); }), "Invalid string number");

    Arecord list;
    do_specific_field_partition(list, FLDTYPE_popup_list);
    fr::set_label(list, 7, "eighth");
    // Slot 9 exists in this record, but it belongs to list entry 0. The label limit is what keeps
    // label 8 from overwriting it.
    EXPECT_EQ(assertion_message([&] { fr::set_label(list, 8, "x"); }),
              "Too many labels for one field");
    EXPECT_EQ(assertion_message([&] { fr::label(list, 8); }), "Too many labels for one field");
    for (int e = 0; e < 15; ++e) {
        fr::set_list_entry(list, 0, e, ("entry " + std::to_string(e)).c_str());
    }
    EXPECT_STREQ(list.get_string(9), "entry 0");
    EXPECT_STREQ(list.get_string(23), "entry 14");
    // Entry 15 is within the limit of 16 entries, but its slot, 9 + 15 = 24, is past the last
    // string. Entry 16 below breaks the entry limit itself, hence the other message.
    EXPECT_EQ(assertion_message([&] { fr::set_list_entry(list, 0, 15, "x"); }),
              "Invalid string number");
    EXPECT_EQ(assertion_message([&] { fr::set_list_entry(list, 0, 16, "x"); }),
              "too many list items");
    EXPECT_EQ(assertion_message([&] { fr::list_entry(list, 0, 16); }), "list entrynum oob");

    Arecord composite;
    do_specific_field_partition(composite, FLDTYPE_composite);
    fr::set_label(composite, 31, "last");
    EXPECT_STREQ(composite.get_string(32), "last");
    EXPECT_EQ(assertion_message([&] { fr::set_label(composite, 32, "x"); }),
              "Too many labels for composite field");
    // Subfield 3's list is in string slots 81 to 96, its capacity in int16 slot 68.
    fr::set_list_entry(composite, 3, 0, "first");
    fr::set_list_entry(composite, 3, 15, "last");
    EXPECT_STREQ(composite.get_string(81), "first");
    EXPECT_STREQ(composite.get_string(96), "last");
    EXPECT_STREQ(fr::list_entry(composite, 3, 15), "last");
    // Entry e of subfield s is in string slot 33 + 16 * s + e, here 33 + 496 + 15 = 544.
    fr::set_list_entry(composite, 31, 15, "very last");
    EXPECT_STREQ(composite.get_string(544), "very last");
    EXPECT_EQ(assertion_message([&] { fr::set_list_entry(composite, 32, 0, "x"); }),
              "subfieldnum oob");
    EXPECT_EQ(assertion_message([&] { fr::list_entry(composite, 32, 0); }), "subfieldnum oob");
    // The trailing label takes string slot 0, which is why ordinary labels start at slot 1.
    fr::set_trailing_label(composite, "trailing");
    EXPECT_STREQ(composite.get_string(0), "trailing");
    EXPECT_TRUE(fr::has_trailing_label(composite));
}

TEST(FieldRecordLayout, SubfieldSlots) {
    Arecord record;
    do_specific_field_partition(record, FLDTYPE_composite);
    struct Attribute {
        const char* name;
        void (*set)(Arecord&, std::int32_t, std::int32_t);
        std::int32_t (*get)(const Arecord&, std::int32_t);
        // Subfield 0 has a slot of its own near the start of the record, apart from the table for
        // the others. Only for the kind is it the same as base + 0.
        int slot0;
        int base;
        // Where 32 is accepted for the kind or the group id, the value lands on the next table's
        // base: kind 32 is slot 129 + 32 = 161. That slot is free because group id 0 is kept in
        // slot 25.
        int last;  // highest subfield number accepted
        const char* message;
    };
    const Attribute attributes[] = {
        {"field align", fr::set_field_align, fr::field_align, 23, 33, 31, "subfield num oob"},
        {"capacity", fr::set_capacity, fr::capacity, 22, 65, 31, "subfield num oob"},
        {"screen width", fr::set_screen_width, fr::screen_width, 24, 97, 31, "subfield num oob"},
        {"kind", fr::set_subfield_kind, fr::subfield_kind, 129, 129, 32, "which subfield oob"},
        {"group id", fr::set_group_id, fr::group_id, 25, 161, 32, "which subfield oob"},
        {"list count", fr::set_list_count, fr::list_count, 21, 193, 31, "subfield num oob"},
        {"operand", fr::set_operand, fr::operand, 26, 225, 32, "which subfield oob"},
    };
    for (const Attribute& a : attributes) {
        // The record is partitioned once, so its layout has to survive clear() for the later rows
        // to work.
        record.clear();
        a.set(record, 0, 1000);
        EXPECT_EQ(record.get_int16(a.slot0), 1000) << a.name;
        for (int s = 1; s <= a.last; ++s) {
            a.set(record, s, -s);
            // get_int16 returns the slot unsigned, so -1 reads as 65535 until it is cast. The
            // field_record getter must give the negative number without help.
            EXPECT_EQ(static_cast<std::int16_t>(record.get_int16(a.base + s)), -s) << a.name << s;
            EXPECT_EQ(a.get(record, s), -s) << a.name << s;
        }
        EXPECT_EQ(assertion_message([&] { a.set(record, a.last + 1, 1); }), a.message) << a.name;
        EXPECT_EQ(assertion_message([&] { a.get(record, a.last + 1); }), a.message) << a.name;
    }
    // The sixteen ids fill slots 5 to 20. A seventeenth would fall on slot 21, the list count of
    // subfield 0.
    for (int i = 0; i < 16; ++i) {
        fr::set_dbid(record, i, 100 + i);
        EXPECT_EQ(record.get_int16(5 + i), 100 + i);
        // The third argument is added to the stored id: 100 + i + 141 = 241 + i.
        EXPECT_EQ(fr::dbid(record, i, 141), 241 + i);
    }
    EXPECT_EQ(assertion_message([&] { fr::set_dbid(record, 16, 0); }),
              "Too many dbid's in one field");
    fr::set_num_subfields(record, 32);
    EXPECT_EQ(record.get_int16(30), 32);
    EXPECT_EQ(assertion_message([&] { fr::set_num_subfields(record, 33); }), "which oob");
    // Writes past the setter, which would refuse 33, so that the getter's own check is reached.
    record.set_int16(30, 33);
    EXPECT_EQ(assertion_message([&] { fr::num_subfields(record); }), "num subfields oob");
    // The numeric mark of subfield s is bit s, which keeps these marks below the flags that start
    // at bit 33.
    fr::set_numeric(record, 31, true);
    EXPECT_EQ(record.get_bit(31), 1);
}

TEST(FieldRecordLayout, FlagBits) {
    const std::pair<fr::Flag, int> flags[] = {
        {fr::kFlagSuppressLinefeed, 33},    {fr::kFlagFormfeed, 34},
        {fr::kFlagLabelOnRight, 35},        {fr::kFlagSuppressYesnoLabel, 36},
        {fr::kFlagSuppressRgtlftLabel, 37}, {fr::kFlagNotBillable, 38},
        {fr::kFlagExclusive, 39},           {fr::kFlagIndent, 40},
        {fr::kFlagPopupOnNextLine, 41},     {fr::kFlagEditOnNextLine, 42},
        {fr::kFlagBillableGroupMember, 43},
    };
    for (const auto& [flag, bit] : flags) {
        Arecord record;
        do_specific_field_partition(record, FLDTYPE_checkbox);
        fr::set_flag(record, flag, true);
        // Scanning all 128 bits shows that the flag touches no neighbour and that partitioning
        // leaves every other bit clear.
        for (int b = 0; b < 128; ++b) {
            EXPECT_EQ(record.get_bit(b), b == bit ? 1 : 0) << bit << " " << b;
        }
    }
}

TEST(FieldHeader, ShapeAndTables) {
    Arecord header;
    field_header::partition(header);
    EXPECT_EQ(header.layout_version(), 2);
    EXPECT_EQ(header.num_int16s(), 5506);
    EXPECT_EQ(header.num_strs(), 2);
    EXPECT_EQ(header.strstore_size(), 128);
    // The minimum age of field n is in slot 5 + n and the maximum in slot 2205 + n, so field 2199
    // ends the second table at slot 4404, just before the byte table.
    field_header::set_min_age(header, 1, 216);
    field_header::set_max_age(header, 2199, 227);
    EXPECT_EQ(header.get_int16(6), 216);
    EXPECT_EQ(header.get_int16(4404), 227);
    // Byte n of the table is image byte 38 + 2 * 4405 + n: field 1 is the low byte of slot
    // 4405, field 2 the high byte of slot 4406.
    field_header::set_field_byte(header, 1, field_header::make_field_byte(3, 1));
    field_header::set_field_byte(header, 2, 0xAB);
    field_header::set_field_byte(header, 2199, 0x21);
    EXPECT_EQ(header.image()[38 + 8810 + 1], 19);
    EXPECT_EQ(header.image()[38 + 8810 + 2], 0xAB);
    EXPECT_EQ(header.image()[38 + 8810 + 2199], 0x21);
    EXPECT_EQ(header.get_int16(4405), 19);
    EXPECT_EQ(header.get_int16(4406), 0xAB00);
    EXPECT_EQ(field_header::field_byte(header, 1), 19);
    EXPECT_EQ(field_header::field_byte(header, 2), 0xAB);
    EXPECT_EQ(field_header::make_field_byte(15, 2), 0x2F);
    // The second argument is shifted up four bits and the result cut to one byte: 2 | 320 is
    // 0x142, which leaves 0x42.
    EXPECT_EQ(field_header::make_field_byte(2, 20), (2 | 320) & 0xFF);
}

}  // namespace
}  // namespace talvo
