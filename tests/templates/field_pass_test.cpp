// Field blocks: storage hand-out (dbids), attributes, subfields, the id-tag registry, print
// controls, the field header built from the fields, and every failure of a field block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "templates/appdefinition.h"
#include "templates/field_header.h"
#include "templates/field_record.h"
#include "templates/field_types.h"
#include "templates/template_text.h"

namespace talvo {
namespace {

using testing_support::compile_failure;
using testing_support::compile_text;
using testing_support::field;
using testing_support::scripted_box;
using testing_support::TempDir;
using testing_support::template_of_fields;
using testing_support::with_prelude;
namespace fr = field_record;

// Compiles field blocks and reads the packed records back by field number. One compiled template
// is held at a time, in app_, and compile() must run before the accessors, which use app_ without
// a check.
class FieldPass : public ::testing::Test {
  protected:
    // Replacing app_ destroys the template compiled before, so references taken from record() or
    // entry() must not be used after another call. Tests that compile in a loop fetch the record
    // again each time.
    Anappdefinition& compile(const std::string& fields) {
        app_ = compile_text(dir_, template_of_fields(fields));
        return *app_;
    }
    // Field numbers start at 1 for the first block in the template text.
    const Arecord& record(int n) const {
        return *app_->arrFieldRecords[static_cast<std::size_t>(n)]->record;
    }
    const Afieldentry& entry(int n) const {
        return *app_->arrFieldRecords[static_cast<std::size_t>(n)];
    }
    // Gives the first count dbids of field n in the order they are stored. Bits and strings are
    // numbered separately, so the same number can appear twice for one field.
    std::vector<int> dbids(int n, int count) const {
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(fr::dbid(record(n), i));
        }
        return ids;
    }
    TempDir dir_;
    std::unique_ptr<Anappdefinition> app_;
};

TEST_F(FieldPass, EveryTypeHandsOutItsStorage) {
    struct Case {
        const char* type;
        int code;
        int bits;
        int strings;
        std::vector<int> dbids;  // after a leading check box (bit 0) and edit (string 0)
    };
    // The dbids hold the bits first and then the strings: yesno popup has {1, 2, 1}, meaning bits
    // 1 and 2 and string 1. A body location takes 142 bits but stores just the first of them, so
    // yesno bodyloc uses 144 bits and lists 1, 2 and 3.
    const std::vector<Case> cases = {
        {"hardcoded", 1, 0, 0, {}},
        {"checkbox", 2, 1, 0, {1}},
        {"yesno", 3, 2, 0, {1, 2}},
        {"popup list", 4, 0, 1, {1}},
        {"edit", 5, 0, 1, {1}},
        {"radio", 6, 1, 0, {1}},
        {"trigger field", 7, 0, 1, {1}},
        {"yesno popup", 8, 2, 1, {1, 2, 1}},
        {"checkbox popup", 9, 1, 1, {1, 1}},
        {"yesno rgtlft", 10, 4, 0, {1, 2, 3, 4}},
        {"checkbox rgtlft", 11, 3, 0, {1, 2, 3}},
        {"rgtlft", 12, 2, 0, {1, 2}},
        {"multiline edit", 13, 0, 1, {1}},
        {"timestamp", 14, 0, 1, {1}},
        {"bodyloc", 15, 142, 0, {1}},
        {"edit popup", 16, 0, 2, {1, 2}},
        {"yesno edit popup", 17, 2, 2, {1, 2, 1, 2}},
        {"checkbox edit popup", 18, 1, 2, {1, 1, 2}},
        {"checkbox edit", 19, 1, 1, {1, 1}},
        {"radio pair", 20, 2, 0, {1, 2}},
        {"yesno bodyloc", 21, 144, 0, {1, 2, 3}},
        {"checkbox bodyloc", 22, 143, 0, {1, 2}},
        {"yesno edit", 23, 2, 1, {1, 2, 1}},
        {"checkbox pair", 24, 2, 0, {1, 2}},
        {"label", 26, 0, 0, {}},
        {"bold label", 27, 0, 0, {}},
        {"composite", 28, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // The field under test comes third, behind a check box with bit 0 and an edit with string
        // 0. Its own numbers therefore start at 1, and a dbid left at zero cannot pass for one
        // handed out. The check box after it shows where the next bit is taken from.
        compile(field("FIELD TYPE = checkbox\n") + field("FIELD TYPE = edit\n") +
                field(std::string("FIELD TYPE = ") + c.type + "\n") +
                field("FIELD TYPE = checkbox\n"));
        EXPECT_EQ(fr::type(record(3)), c.code) << c.type;
        EXPECT_EQ(dbids(3, static_cast<int>(c.dbids.size())), c.dbids) << c.type;
        // The 2 stands for the two check boxes around the field, and the 1 in the next line for
        // the leading edit.
        EXPECT_EQ(app_->numBitsRequired, 2 + c.bits) << c.type;
        EXPECT_EQ(app_->numStringsRequired, 1 + c.strings) << c.type;
        // The next field's bit follows.
        EXPECT_EQ(fr::dbid(record(4), 0), 1 + c.bits) << c.type;
    }
    // Type names are matched with their case, so a capital C is enough to refuse one.
    EXPECT_EQ(compile_failure(template_of_fields(field("FIELD TYPE = Checkbox\n"))),
              "invalid field type");
}

TEST_F(FieldPass, YesnoThenEditAndBodyLocationBlocks) {
    // The yes/no takes bits 0 and 1 and the edit string 0. The third field takes bits 2 and 3 for
    // its yes/no and 4 to 145 for the body locations, so the radio gets bit 146 and the total is
    // 147.
    compile(field("FIELD TYPE = yesno\n") + field("FIELD TYPE = edit\n") +
            field("FIELD TYPE = yesno bodyloc\nDIAGRAM = eyes\n") + field("FIELD TYPE = radio\n"));
    EXPECT_EQ(dbids(1, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(dbids(2, 1), (std::vector<int>{0}));
    EXPECT_EQ(dbids(3, 3), (std::vector<int>{2, 3, 4}));
    // DIAGRAM is stored as the operand, by number, and eyes is diagram 9.
    EXPECT_EQ(fr::operand(record(3), 0), 9);
    EXPECT_EQ(dbids(4, 1), (std::vector<int>{146}));
    EXPECT_EQ(app_->numBitsRequired, 147);
    EXPECT_EQ(app_->numStringsRequired, 1);
    EXPECT_EQ(field_header::bits_required(app_->theFieldHeaderRecord), 147);
    EXPECT_EQ(field_header::strings_required(app_->theFieldHeaderRecord), 1);
}

TEST_F(FieldPass, CompositeSubfields) {
    compile(field("FIELD TYPE = composite\n"
                  "SUBFIELD TYPE = checkbox\n"
                  "SUBFIELD TYPE = linefeed\n"
                  "SUBFIELD TYPE = edit\n"
                  "CAPACITY = 12\n"
                  "NUMERIC\n"
                  "SUBFIELD TYPE = linefeed\n") +
            field("FIELD TYPE = composite\n"
                  "SUBFIELD LABEL = rhythm\n"
                  "SUBFIELD TYPE = radio\n"
                  "LABEL = regular\n"
                  "SUBFIELD TYPE = popup list\n"
                  "BEGIN LIST\nLIST ENTRY = a\nLIST ENTRY = b\nEND LIST\n"
                  "FIELD ALIGN = 2\nSCREEN WIDTH = 40\nGROUP ID = 7\nOPERAND = 3\n"
                  "SUBFIELD TYPE = yesno\n"
                  "SUBFIELD TYPE = tab\nSUBFIELD TYPE = move right\n"
                  "SUBFIELD TYPE = move right to\nSUBFIELD TYPE = trigger field\n"
                  "NUM LINES = 9\n"));
    const Arecord& first = record(1);
    // Line feeds count as subfields, and each adds a line to the first one: two of them give four
    // subfields and three lines.
    EXPECT_EQ(fr::num_subfields(first), 4);
    EXPECT_EQ(fr::line_count(first), 3);
    // The dbids are packed without gaps for subfields that take no storage. The second one is
    // string 0 of the edit, although the edit is subfield 2 and not 1.
    EXPECT_EQ(dbids(1, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(fr::subfield_kind(first, 0), 2);
    EXPECT_EQ(fr::subfield_kind(first, 1), 29);
    EXPECT_EQ(fr::subfield_kind(first, 2), 5);
    EXPECT_EQ(fr::capacity(first, 2), 12);
    // Reads the same capacity by its raw slot, so a shift in the composite layout shows even if
    // the accessor shifts with it. Code that relies on this slot breaks when the layout changes.
    EXPECT_EQ(first.get_int16(67), 12);
    // CAPACITY and NUMERIC apply to the latest subfield above them, here the edit, and leave the
    // check box alone.
    EXPECT_TRUE(fr::numeric(first, 2));
    EXPECT_FALSE(fr::numeric(first, 0));

    const Arecord& second = record(2);
    EXPECT_EQ(fr::num_subfields(second), 8);
    // The counted line count replaces NUM LINES in a composite.
    EXPECT_EQ(fr::line_count(second), 1);
    // SUBFIELD LABEL makes a subfield of its own, of kind 26, the code of a plain label. This
    // moves the radio to place 1 and the popup list to place 2.
    const int kinds[] = {26, 6, 4, 3, 30, 31, 32, 7};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(fr::subfield_kind(second, s), kinds[s]) << s;
    }
    EXPECT_STREQ(fr::label(second, 0), "rhythm");
    EXPECT_STREQ(fr::label(second, 1), "regular");
    EXPECT_EQ(fr::list_count(second, 2), 2);
    EXPECT_STREQ(fr::list_entry(second, 2, 1), "b");
    // The same list entry by its raw string number, 66, which pins the place of the lists within
    // the strings.
    EXPECT_STREQ(second.get_string(33 + 32 + 1), "b");
    // Attribute lines after END LIST still belong to the popup list, since no new subfield has
    // started.
    EXPECT_EQ(fr::field_align(second, 2), 2);
    EXPECT_EQ(fr::screen_width(second, 2), 40);
    EXPECT_EQ(fr::group_id(second, 2), 7);
    EXPECT_EQ(fr::operand(second, 2), 3);
    // Numbering goes on from the first composite, which used bit 0 and string 0. The radio gets
    // bit 1, the popup list string 1, the yes/no bits 2 and 3, and the trigger field string 2.
    EXPECT_EQ(dbids(2, 5), (std::vector<int>{1, 1, 2, 3, 2}));
}

TEST_F(FieldPass, AttributesAndSettings) {
    compile("AGE RANGE INFANT MAX YEARS = 2\n" +
            field("FIELD TYPE = checkbox\nAGE RANGE = infant\nSEX = male\nCOMPLEXITY LEVEL = 3\n"
                  "ABSOLUTE X = 12\nRELATIVE Y = -4\nNUM LINES = 2\nLABEL = a\n"
                  "TRAILING LABEL = tail\n") +
            field("FIELD TYPE = checkbox\nMIN AGE YEARS = 18\nMAX AGE YEARS = 18\nSEX = female\n") +
            field("FIELD TYPE = checkbox\nAGE RANGE = infant|child\n") +
            field("FIELD TYPE = checkbox\nAGE RANGE = child|adult\nSEX = both\n") +
            field("FIELD TYPE = checkbox\nAGE RANGE = adult\nMIN AGE MONTHS = 7\n"
                  "MAX AGE MONTHS = 9\n") +
            "AGE RANGE INFANT MAX MONTHS = 5\n" +
            field("FIELD TYPE = checkbox\nAGE RANGE = infant\n"));
    const Arecord& first = record(1);
    EXPECT_EQ(fr::min_age(first), 0);
    // A maximum given in years lasts to the end of that year, in months: 2 * 12 + 11 = 35.
    EXPECT_EQ(fr::max_age(first), 35);
    EXPECT_EQ(fr::sex(first), 0);
    EXPECT_EQ(fr::complexity(first), 3);
    EXPECT_EQ(fr::absolute_x(first), 12);
    EXPECT_EQ(fr::relative_y(first), -4);
    EXPECT_EQ(fr::line_count(first), 2);
    EXPECT_STREQ(fr::trailing_label(first), "tail");
    // Equal minimum and maximum years still span a whole year: 18 * 12 = 216 up to 216 + 11 = 227.
    EXPECT_EQ(fr::min_age(record(2)), 216);
    EXPECT_EQ(fr::max_age(record(2)), 227);
    // In a pair of ranges the first gives the minimum and the second the maximum. So infant|child
    // ends where child does, at 155, while child|adult starts at 24 and ends at 2000.
    EXPECT_EQ(fr::max_age(record(3)), 12 * 12 + 11);
    EXPECT_EQ(fr::min_age(record(4)), 24);
    EXPECT_EQ(fr::max_age(record(4)), 2000);
    // The month limits come after AGE RANGE = adult in the block and replace the ages it set.
    EXPECT_EQ(fr::min_age(record(5)), 7);
    EXPECT_EQ(fr::max_age(record(5)), 9);
    // A setting line changes the blocks after it.
    EXPECT_EQ(fr::max_age(record(6)), 5);

    // The header's tables: ages and complexity OR 16 times sex.
    const Arecord& header = app_->theFieldHeaderRecord;
    EXPECT_EQ(field_header::num_fields(header), 6);
    EXPECT_EQ(field_header::max_age(header, 1), 35);
    EXPECT_EQ(field_header::min_age(header, 2), 216);
    EXPECT_EQ(field_header::max_age(header, 2), 227);
    EXPECT_EQ(field_header::field_byte(header, 1), 3);
    // The block names no complexity level and gets 2, and female adds 16. Field 4 adds 32 for both
    // sexes, and male in field 1 adds nothing.
    EXPECT_EQ(field_header::field_byte(header, 2), 2 + 16);
    EXPECT_EQ(field_header::field_byte(header, 4), 2 + 32);
    // There are six fields, so entry 7 is past the last one and stays zero.
    EXPECT_EQ(field_header::field_byte(header, 7), 0);
    EXPECT_EQ(field_header::time_stamp(header), 931234567);
}

TEST_F(FieldPass, FemaleComplexityThreeGivesByteNineteen) {
    compile(field("FIELD TYPE = yesno\nCOMPLEXITY LEVEL = 3\nSEX = female\n"));
    // Female is 1, so the byte is 3 + 16 * 1 = 19.
    EXPECT_EQ(field_header::field_byte(app_->theFieldHeaderRecord, 1), 19);
}

TEST_F(FieldPass, GroupIdsFlagsAndLists) {
    // GROUP ID = auto takes the current automatic id, which is 101 at first, and CREATE AUTO GROUP
    // ID moves it on, inside a block or between blocks. Field 2 reads 102 before its own CREATE
    // line, so 103 goes to field 3. An empty LIST ENTRY is kept as a single space.
    compile(field("FIELD TYPE = radio\nGROUP ID = auto\nNOT BILLABLE\nBILLABLE\n") +
            "CREATE AUTO GROUP ID\n" +
            field("FIELD TYPE = radio\nGROUP ID = auto\nCREATE AUTO GROUP ID\nNOT BILLABLE\n") +
            field("FIELD TYPE = radio\nGROUP ID = auto\n") +
            field("FIELD TYPE = popup list\nBEGIN LIST\nLIST ENTRY =\nLIST ENTRY = b\n") +
            field("FIELD TYPE = popup list\nBEGIN LIST\nLIST ENTRY = c\nEND LIST\n"));
    EXPECT_EQ(fr::group_id(record(1), 0), 101);
    // The later BILLABLE line undoes the NOT BILLABLE above it.
    EXPECT_TRUE(fr::is_billable(record(1)));
    EXPECT_EQ(fr::group_id(record(2), 0), 102);
    EXPECT_FALSE(fr::is_billable(record(2)));
    EXPECT_EQ(fr::group_id(record(3), 0), 103);
    // A list without END LIST keeps its entries and no count; the next block starts afresh.
    EXPECT_STREQ(fr::list_entry(record(4), 0, 0), " ");
    EXPECT_STREQ(fr::list_entry(record(4), 0, 1), "b");
    EXPECT_EQ(fr::list_count(record(4), 0), 0);
    EXPECT_STREQ(fr::list_entry(record(5), 0, 0), "c");
    EXPECT_EQ(fr::list_count(record(5), 0), 1);
}

TEST_F(FieldPass, FlagKeywords) {
    // Pairs each keyword with the bit it sets in the record. NUMERIC is kept per subfield, and a
    // plain check box uses the first place, bit 0.
    const std::pair<const char*, int> keywords[] = {
        {"SUPPRESS LINEFEED", 33},
        {"FORMFEED", 34},
        {"LABEL ON RIGHT", 35},
        {"SUPPRESS YESNO LABEL", 36},
        {"SUPPRESS RGTLFT LABEL", 37},
        {"NOT BILLABLE", 38},
        {"EXCLUSIVE", 39},
        {"INDENT", 40},
        {"POPUP ON NEXT LINE", 41},
        {"EDIT ON NEXT LINE", 42},
        {"BILLABLE GROUP MEMBER", 43},
        {"NUMERIC", 0},
    };
    for (const auto& [keyword, bit] : keywords) {
        // The value after the equals sign has no effect, as the keyword alone sets the flag.
        compile(field(std::string("FIELD TYPE = checkbox\n") + keyword + " = ignored\n"));
        // Looks at the neighbouring bits as well, so a keyword that sets a second flag fails too.
        for (int b = 0; b < 128; ++b) {
            EXPECT_EQ(record(1).get_bit(b), b == bit ? 1 : 0) << keyword << " " << b;
        }
    }
}

TEST_F(FieldPass, FieldTypeLaysTheRecordOutAfresh) {
    // FIELD TYPE wipes what the block stored before it but does not restart the label count. The
    // first label is lost and the second lands in slot 1, so FIELD TYPE has to come first in a
    // block.
    compile(field("LABEL = lost\nFIELD TYPE = checkbox\nLABEL = kept\n"));
    EXPECT_STREQ(fr::label(record(1), 0), "");
    EXPECT_STREQ(fr::label(record(1), 1), "kept");
}

TEST_F(FieldPass, DuplicateSharesTheTaggedFieldsStorage) {
    compile(field("FIELD TYPE = yesno popup\nLABEL = allergies\nFIELD IDTAG = allergy\n"
                  "BEGIN LIST\nLIST ENTRY = penicillin\nEND LIST\n") +
            field("FIELD TYPE = checkbox\n") + field("DUPLICATE = allergy\n") +
            field("FIELD TYPE = popup list\nDUPLICATE = allergy\nLABEL = second\n"));
    // Only DUPLICATE: the container's default shape, holding a copy of field 1.
    const Arecord& copy = record(3);
    EXPECT_EQ(copy.num_int16s(), 64);
    EXPECT_EQ(copy.num_bits(), 4096);
    EXPECT_EQ(copy.num_strs(), 1024);
    EXPECT_EQ(fr::type(copy), FLDTYPE_yesno_popup);
    EXPECT_EQ(dbids(3, 3), dbids(1, 3));
    EXPECT_STREQ(fr::label(copy, 0), "allergies");
    EXPECT_STREQ(fr::list_entry(copy, 0, 0), "penicillin");
    const Arecord& fourth = record(4);
    // Field 4 had a FIELD TYPE, so it keeps that type's 24 strings and the copy goes into this
    // layout. Field 3 had none and keeps the larger default shape.
    EXPECT_EQ(fourth.num_strs(), 24);
    // The copied dbids replace the string that the popup list was given, so both fields now refer
    // to the storage of field 1.
    EXPECT_EQ(dbids(4, 3), dbids(1, 3));
    // The block's label count did not restart with the copy.
    EXPECT_STREQ(fr::label(fourth, 0), "second");
    // No storage handed out by DUPLICATE; field 4's own string hand-out stays allocated.
    EXPECT_EQ(app_->numBitsRequired, 3);
    // String 0 belongs to the popup of field 1 and string 1 was handed to field 4 before its
    // DUPLICATE line. The three bits are two for field 1 and one for the check box.
    EXPECT_EQ(app_->numStringsRequired, 2);
}

TEST_F(FieldPass, IdTagsCompareExactly) {
    // The two tags differ in case alone and count as different, so there is no duplicate, and the
    // lookup of "tag" finds the radio and not the check box.
    compile(field("FIELD TYPE = checkbox\nFIELD IDTAG = Tag\n") +
            field("FIELD TYPE = radio\nFIELD IDTAG = tag\n") + field("DUPLICATE = tag\n"));
    EXPECT_EQ(fr::type(record(3)), FLDTYPE_radio);
    EXPECT_EQ(app_->lstIdTags.count(), 2);
    EXPECT_EQ(app_->lstIdTags.first()->fieldNumber, 1);
}

TEST_F(FieldPass, PrintControlsStayOnTheEntry) {
    compile(field("FIELD TYPE = checkbox\nPRINTCON IDTAG = Normal HEENT exam\n"
                  "PRINTCON SUPPRESS = yes\nPRINTCON END LABELED GROUP\n") +
            field("FIELD TYPE = checkbox\nPRINTCON SUPPRESS // not now\nPRINTCON OTHER = x\n"
                  "DATABASE BIT ID = PDBBIT_PI_done_with_patient\n"));
    EXPECT_STREQ(entry(1).printIdTag.c_str(), "Normal HEENT exam");
    EXPECT_EQ(entry(1).suppress, 1);
    EXPECT_EQ(entry(1).endLabeledGroup, 1);
    EXPECT_STREQ(entry(2).printIdTag.c_str(), "");
    // PRINTCON SUPPRESS without a value leaves the flag at 0, and the unrecognised PRINTCON OTHER
    // line does not fail the compile.
    EXPECT_EQ(entry(2).suppress, 0);
    EXPECT_EQ(entry(2).endLabeledGroup, 0);
    // The controls never reach the record: the same field without them packs the same bytes.
    auto plain = compile_text(dir_, template_of_fields(field("FIELD TYPE = checkbox\n")), "p.txt");
    const Arecord& bare = *plain->arrFieldRecords[1]->record;
    // The sizes must agree before memcmp(), which reads the same number of bytes from both images.
    ASSERT_EQ(bare.total_size(), record(1).total_size());
    EXPECT_EQ(0, std::memcmp(bare.image(), record(1).image(), bare.total_size()));
}

TEST_F(FieldPass, ImageIsThePackedRecord) {
    compile(
        field("FIELD TYPE = popup list\nLABEL = onset\nBEGIN LIST\nLIST ENTRY = today\n"
              "END LIST\n"));
    const Arecord& rec = record(1);
    // The record lies at the very start of the entry's image buffer, so it is a view of that
    // memory and not a separate object. It becomes invalid together with the image.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&rec), entry(1).image.get());
    // Each string is stored with its terminator: 6 bytes for "onset" and 6 for "today". These are
    // the 12 at the end of the size below, and packing leaves no spare room.
    EXPECT_EQ(rec.strstore_size(), std::strlen("onset") + 1 + std::strlen("today") + 1);
    EXPECT_EQ(rec.strstore_free(), 0);
    // The total is 38 + 64 + 16 + 144 + 12 = 274 bytes, where 24 is the number of strings in this
    // layout.
    EXPECT_EQ(rec.total_size(), 38u + 64u + 16u + 6u * 24u + 12u);
    // A null result means that the check found nothing wrong with the image.
    EXPECT_EQ(Arecord::image_problem(entry(1).image.get(), rec.total_size()), nullptr);
}

TEST_F(FieldPass, ChildAgeRangeShowsAnAlertPerField) {
    compile(field("FIELD TYPE = checkbox\nLABEL = growth chart\nAGE RANGE = child\n") +
            field("FIELD TYPE = checkbox\nAGE RANGE = child\n"));
    // There is one box for each field with the child range, not one for the template. Its text is
    // the label followed directly by the maximum age in months, so a field without a label shows
    // just the number.
    ASSERT_EQ(scripted_box().shown.size(), 2u);
    EXPECT_EQ(scripted_box().shown[0].text, "growth chart155");
    EXPECT_EQ(scripted_box().shown[1].text, "155");
    EXPECT_EQ(fr::min_age(record(1)), 24);
    EXPECT_EQ(fr::max_age(record(1)), 155);
}

TEST_F(FieldPass, FieldWithoutTypeKeepsTheDefaultShape) {
    // Without a FIELD TYPE line the type stays 0 and no age limits are set, so the header holds 0
    // for both ages.
    compile(field("LABEL = untyped\n"));
    EXPECT_EQ(fr::type(record(1)), 0);
    EXPECT_EQ(record(1).num_int16s(), 64);
    EXPECT_EQ(field_header::min_age(app_->theFieldHeaderRecord, 1), 0);
    EXPECT_EQ(field_header::max_age(app_->theFieldHeaderRecord, 1), 0);
}

// Label fields take neither bits nor strings, so a long template built from them grows in its
// field count alone.
std::string fields_of(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += field("FIELD TYPE = label\n");
    }
    return text;
}

// The line must bring its own line break, as nothing is put between the copies. A count of 0 gives
// an empty string.
std::string repeat(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line;
    }
    return text;
}

std::string subfields(const std::string& kind, int count) {
    return repeat("SUBFIELD TYPE = " + kind + "\n", count);
}

TEST(FieldPassLimits, FieldCount) {
    TempDir dir;
    // A template may have up to 2199 fields, and one more is refused.
    EXPECT_EQ(compile_text(dir, template_of_fields(fields_of(2199)))->numFields, 2199);
    EXPECT_EQ(compile_failure(template_of_fields(fields_of(2200))), "Too many fields");
}

TEST(FieldPassFailures, EveryMessage) {
    struct Case {
        std::string fields;
        const char* message;
    };
    const std::string composite = "FIELD TYPE = composite\n";
    // Size limits are passed by repeating a line: 32 tabs and a label make 33 subfields, and 17
    // check boxes need 17 dbids. A plain field has less room for labels than a composite, so 9 are
    // too many for one and 33 for the other. A field cannot duplicate its own tag, and a composite
    // cannot be copied into a block already laid out as a check box.
    const std::vector<Case> cases = {
        {field(composite + "FIELD TYPE = checkbox\n"), "Already composite in field type"},
        {field("FIELD TYPE = checkbox\nSUBFIELD TYPE = edit\n"), "Not composite in subfield type"},
        {field("SUBFIELD LABEL = x\n"), "Not composite in subfield type"},
        {field(composite + subfields("tab", 32) + "SUBFIELD LABEL = x\n"), "Too many subfields"},
        {field(composite + subfields("popup list", 3) + subfields("trigger field", 4)),
         "Too many popups"},
        {field(composite + "SUBFIELD TYPE = bodyloc\n"), "invalid subfield type"},
        {field("FIELD TYPE = checkbox\nSEX = Male\n"), "invalid SEX value"},
        {field("FIELD TYPE = popup list\nBEGIN LIST\nLIST ENTRY = a\nBEGIN LIST\n"),
         "Begin list with num entries != 0"},
        {field(composite + "SUBFIELD TYPE = popup list\nBEGIN LIST\n" +
               repeat("LIST ENTRY = e\n", 17)),
         "too many list items"},
        {field("FIELD TYPE = checkbox\nAGE RANGE = teen\n"), "Invalid AGE RANGE"},
        {field("FIELD TYPE = bodyloc\nDIAGRAM = Torso\n"), "Invalid diagram name"},
        {field("FIELD TYPE = checkbox\nDATABASE BIT ID = PDBBIT_other\n"),
         "couldn't interpret database bit id"},
        {field(composite + subfields("checkbox", 17)), "Too many dbid's in one field"},
        {field("FIELD TYPE = popup list\n" + repeat("LABEL = l\n", 9)),
         "Too many labels for one field"},
        {field(composite + repeat("LABEL = l\n", 33)), "Too many labels for composite field"},
        {field("FIELD TYPE = checkbox\nFIELD IDTAG = a\n") +
             field("FIELD TYPE = checkbox\nFIELD IDTAG = a\n"),
         "Duplicate id tag"},
        {field("DUPLICATE = nowhere\n"), "Failure to find field tag"},
        {field("FIELD TYPE = checkbox\nFIELD IDTAG = me\nDUPLICATE = me\n"),
         "Invalid fieldnum in mapper"},
        {field(composite + "FIELD IDTAG = big\n") +
             field("FIELD TYPE = checkbox\nDUPLICATE = big\n"),
         "Src has smaller int capacity"},
        {field("FIELD TYPE = checkbox\nLABEL = " + std::string(300, 'x') + "\n"),
         "Record out of string space"},
        // Refused so that the field numbers and the subsection records agree.
        {"BEGIN FIELD\nFIELD TYPE = checkbox\n" + field("FIELD TYPE = checkbox\n"),
         "BEGIN FIELD inside field"},
    };
    for (const Case& c : cases) {
        // Each case compiles as a template of its own, and the message must match in full. The
        // definitions are printed on a mismatch because the table has no case names.
        EXPECT_EQ(compile_failure(template_of_fields(c.fields)), c.message) << c.fields;
    }
    // Written out by hand so that the field block is never closed. END SUBSECTION and END SECTION
    // do not end it, and the failure is reported at the end of the file.
    EXPECT_EQ(compile_failure(with_prelude("BEGIN SECTION = S\nBEGIN SUBSECTION = T\n"
                                           "BEGIN FIELD\nFIELD TYPE = checkbox\n"
                                           "END SUBSECTION\nEND SECTION\n")),
              "EOF inside field");
    // Builds the whole template without with_prelude(), so that just some of the age settings are
    // present. The check box names no age range and the compile is still refused, so the settings
    // are required whether or not a field uses them.
    EXPECT_EQ(compile_failure("BEGIN CCCAT = A\nBEGIN CC = a\nEND CCDEFS\n"
                              "AGE RANGE INFANT MAX MONTHS = 23\nAGE RANGE CHILD MIN YEARS = 2\n"
                              "AGE RANGE ADULT MIN YEARS = 13\n" +
                              testing_support::one_subsection(field("FIELD TYPE = checkbox\n"))),
              "Age ranges not set");
}

}  // namespace
}  // namespace talvo
