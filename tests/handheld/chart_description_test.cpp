// Chart descriptions: the parser's keys and line syntax, and the patient record made from a
// description with a compiled template (its shape, where each value lands, the errors).
#include "handheld/chart_description.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "records/patient_record.h"
#include "templates/field_record.h"
#include "templates/template_text.h"

namespace talvo {
namespace {

using testing_support::compile_text;
using testing_support::field;
using testing_support::succeeded;
using testing_support::TempDir;
using testing_support::template_of_fields;

// Fields and their storage (bits b, strings s, from the first field bit or string):
// 1 yesno b0 b1; 2 edit s0; 3 yesno bodyloc b2 b3, block b4..b145; 4 checkbox popup b146 s1;
// 5 composite (yesno, label, edit, radio) b147 b148 s2 b149; 6 label; 7 a duplicate of 4.
std::string sample_template() {
    // A field's place in this list is its number and also decides where its storage starts, so a
    // field added or moved shifts the ids that the tests below spell out. The bits add up as 2 for
    // field 1, 2 + 142 for field 3, 1 for field 4 and 3 for field 5, which makes 150; the label
    // and the duplicate add none.
    return template_of_fields(
        field("FIELD TYPE = yesno\nLABEL = fever\n") + field("FIELD TYPE = edit\nLABEL = onset\n") +
        field("FIELD TYPE = yesno bodyloc\nLABEL = pain\nDIAGRAM = torso\n") +
        field("FIELD TYPE = checkbox popup\nLABEL = allergic to\nFIELD IDTAG = allergy\n") +
        field("FIELD TYPE = composite\nSUBFIELD TYPE = yesno\nSUBFIELD LABEL = chest pain\n"
              "SUBFIELD TYPE = edit\nSUBFIELD TYPE = radio\nLABEL = sharp\n") +
        field("FIELD TYPE = label\nLABEL = exam\n") + field("DUPLICATE = allergy\n"));
}

// Compiles the sample template anew for each test and starts from a fresh record. A test turns a
// description into record_ with make, or collects the refusal with make_error, then reads the
// result through the record's own accessors or through field_bit and field_string.
class ChartRecord : public ::testing::Test {
  protected:
    void SetUp() override { app_ = compile_text(dir_, sample_template()); }

    // Parses and makes; fails the test on an error.
    void make(const std::string& text) {
        // ASSERT_TRUE returns from the function it stands in, so this helper has to return void. A
        // failed parse therefore stops here and never hands a half-read chart to
        // make_chart_record.
        ChartDescription chart;
        ASSERT_TRUE(succeeded(parse_chart_description(text, chart)));
        ASSERT_TRUE(succeeded(make_chart_record(chart, *app_, *record_)));
    }
    // The error of parsing and making, as "LINE: MESSAGE".
    std::string make_error(const std::string& text) {
        ChartDescription chart;
        // A Status is true on success. The record is made only when the parse succeeded, so the
        // error reported is the first one met, whichever of the two steps found it.
        Status status = parse_chart_description(text, chart);
        if (status) {
            status = make_chart_record(chart, *app_, *record_);
        }
        if (status) {
            // Gives a case that wrongly succeeds a readable mismatch in the test output.
            return "<no error>";
        }
        return std::to_string(status.line()) + ": " + status.reason();
    }
    // Takes a position counted from the first field bit, as a template's dbids are, and adds the
    // start that the record itself stores. With 141 fixed bits, field_bit(146) reads record bit
    // 287. field_string does the same for strings: field_string(2) reads string 138 in the current
    // layout and 137 in the old one, so a test needs no layout-specific numbers.
    int field_bit(std::int32_t d) const { return record_->get_bit(first_field_bit(*record_) + d); }
    std::string field_string(std::int32_t d) const {
        return record_->get_string(first_field_string(*record_) + d);
    }

    // Declared before app_, so the directory exists before SetUp compiles into it and is removed
    // only after the template is destroyed.
    TempDir dir_;
    std::unique_ptr<Anappdefinition> app_;
    // One record serves the whole test. Some tests call make more than once, and the later call
    // must replace what the earlier one left.
    std::unique_ptr<Arecord> record_ = std::make_unique<Arecord>();
};

TEST(ChartDescriptionParse, ReadsEveryKeyWithTrailingComments) {
    const char* text =
        "NAME = DOE JOHN\n"
        "ID1 = ID1\n"
        "ID2 = ID2\n"
        "AGE = 42\n"
        "AGE UNIT = months            // years (default), months or days\n"
        "SEX = male                  // male or female\n"
        "CHIEF COMPLAINT = 4         // the number the record stores\n"
        "MRN = A-77\n"
        "FORMAT VERSION = 1\n"
        "LAYOUT = current\n"
        "TEMPLATE TIMESTAMP = 931234567   // default: the template's own\n"
        "NOTE 0 = pain began at work // note k's text\n"
        "NOTE 3 SPACE                // note k's space requested\n"
        "FIELD 12 = 0 | 1            // field 12's values\n"
        "FIELD 40 = 1 | 0 | 3, 17    // a body-location block\n";
    ChartDescription chart;
    ASSERT_TRUE(succeeded(parse_chart_description(text, chart)));
    // The value ends before the blanks that precede a trailing comment, so the padded lines above
    // yield bare texts and numbers.
    EXPECT_EQ(chart.name.text, "DOE JOHN");
    EXPECT_EQ(chart.name.line, 1);
    EXPECT_EQ(chart.id1.text, "ID1");
    EXPECT_EQ(chart.id2.text, "ID2");
    EXPECT_EQ(chart.age.text, "42");
    EXPECT_EQ(chart.age_unit, ChartAgeUnit::months);
    EXPECT_TRUE(chart.male);
    EXPECT_EQ(chart.chief_complaint, 4);
    EXPECT_EQ(chart.mrn.text, "A-77");
    EXPECT_EQ(chart.format_version, 1);
    EXPECT_FALSE(chart.old_layout);
    EXPECT_TRUE(chart.has_template_timestamp);
    EXPECT_EQ(chart.template_timestamp, 931234567u);
    ASSERT_EQ(chart.notes.size(), 2u);
    EXPECT_EQ(chart.notes[0].number, 0);
    EXPECT_EQ(chart.notes[0].text.text, "pain began at work");
    EXPECT_FALSE(chart.notes[0].space_requested);
    EXPECT_EQ(chart.notes[1].number, 3);
    // The key without "=" already asks for the space. It makes an entry of its own for note 3,
    // whose text stays empty.
    EXPECT_TRUE(chart.notes[1].space_requested);
    EXPECT_EQ(chart.notes[1].text.text, "");
    ASSERT_EQ(chart.fields.size(), 2u);
    EXPECT_EQ(chart.fields[0].field, 12);
    EXPECT_EQ(chart.fields[0].line, 14);
    EXPECT_EQ(chart.fields[0].values, (std::vector<std::string>{"0", "1"}));
    // The parser splits at "|" and nowhere else, so "3, 17" stays one value. The commas are taken
    // apart later, when the record is made and the template tells that the third value is a list
    // of locations.
    EXPECT_EQ(chart.fields[1].values, (std::vector<std::string>{"1", "0", "3, 17"}));
}

TEST(ChartDescriptionParse, DefaultsWhenKeysAreAbsent) {
    ChartDescription chart;
    ASSERT_TRUE(succeeded(parse_chart_description("", chart)));
    EXPECT_EQ(chart.age_unit, ChartAgeUnit::years);
    // An absent SEX reads the same as "SEX = female"; the chart has no third state for it.
    EXPECT_FALSE(chart.male);
    EXPECT_EQ(chart.chief_complaint, 0);
    EXPECT_EQ(chart.format_version, 2);
    EXPECT_FALSE(chart.old_layout);
    // This flag, not a special timestamp value, tells that the key was absent, so 0 remains a
    // timestamp that a description can give.
    EXPECT_FALSE(chart.has_template_timestamp);
    EXPECT_TRUE(chart.notes.empty());
    EXPECT_TRUE(chart.fields.empty());
}

TEST(ChartDescriptionParse, FollowsTheTemplateLineSyntax) {
    const char* text =
        "   // an indented comment\r\n"
        "\r\n"
        "NAME=  O'BRIEN = JR  \r\n"  // a second "=" belongs to the value
        "ID1 = http://x//y\n"        // "//" inside a word is text
        "ID2 =// nothing\n"          // "//" at the start of the value ends it
        "NOTE   7   =  a | b  \n"    // blanks inside the key, "|" in a note is text
        "FIELD 0012 = | 1 |\n"       // empty values kept in their places
        "FIELD 5 =\n";               // no values at all
    ChartDescription chart;
    ASSERT_TRUE(succeeded(parse_chart_description(text, chart)));
    EXPECT_EQ(chart.name.text, "O'BRIEN = JR");
    // The comment line and the blank line before it hold no key but still count, which keeps error
    // messages in step with what an editor shows.
    EXPECT_EQ(chart.name.line, 3);
    EXPECT_EQ(chart.id1.text, "http://x//y");
    EXPECT_EQ(chart.id2.text, "");
    ASSERT_EQ(chart.notes.size(), 1u);
    EXPECT_EQ(chart.notes[0].number, 7);
    EXPECT_EQ(chart.notes[0].text.text, "a | b");
    ASSERT_EQ(chart.fields.size(), 2u);
    // The number is read as decimal despite its leading zeros, so 0012 is field 12.
    EXPECT_EQ(chart.fields[0].field, 12);
    // Two bars make three values, with the outer two empty. Dropping the empty ones would move the
    // 1 from the second place to the first and so into another slot of the field. A line with
    // nothing after "=" gives no values at all, not one empty value.
    EXPECT_EQ(chart.fields[0].values, (std::vector<std::string>{"", "1", ""}));
    EXPECT_TRUE(chart.fields[1].values.empty());
}

// The same description with every kind of line end, with and without a byte-order mark:
// the same keys, on the same line numbers.
TEST(ChartDescriptionParse, LineEndsAndAByteOrderMark) {
    const std::vector<std::string> texts = {
        "// chart\nNAME = A\nID1 = B\n",
        "// chart\r\nNAME = A\r\nID1 = B\r\n",
        "// chart\rNAME = A\rID1 = B\r",
        "// chart\r\nNAME = A\rID1 = B",
        "\xEF\xBB\xBF// chart\nNAME = A\nID1 = B\n",
        "\xEF\xBB\xBF// chart\rNAME = A\rID1 = B\r",
    };
    for (const std::string& text : texts) {
        ChartDescription chart;
        ASSERT_TRUE(succeeded(parse_chart_description(text, chart)));
        // PrintToString escapes the line ends, which would otherwise look alike in a failure
        // message.
        EXPECT_EQ(chart.name.text, "A") << testing::PrintToString(text);
        EXPECT_EQ(chart.name.line, 2) << testing::PrintToString(text);
        EXPECT_EQ(chart.id1.text, "B") << testing::PrintToString(text);
        EXPECT_EQ(chart.id1.line, 3) << testing::PrintToString(text);
    }
    // A byte-order mark at the start of the first key is not part of the key.
    ChartDescription chart;
    ASSERT_TRUE(succeeded(parse_chart_description("\xEF\xBB\xBFNAME = A\r", chart)));
    EXPECT_EQ(chart.name.text, "A");
}

TEST(ChartDescriptionParse, RefusesWhatNoKeyTakesNamingTheLine) {
    struct Case {
        std::string text;
        std::string expected;  // "LINE: MESSAGE"
    };
    // Repeated keys are found by their number and not by their spelling, so FIELD 012 repeats
    // FIELD 12, and the message shows the plain number. Keys and words are case-sensitive: "name"
    // and "Male" are refused. The last text needs its explicit length of 19, because a string
    // built from the bare literal would end at the NUL and lose what the case is about.
    const std::vector<Case> cases = {
        {"// c\n\nNAME = A\nWEIGHT = 70\n", "4: unknown key \"WEIGHT\""},
        {"name = a\n", "1: unknown key \"name\""},
        {"FIELD 3 4 = 1\n", "1: unknown key \"FIELD 3 4\""},
        {"= 1\n", "1: a value without a key"},
        {"NAME = A\nNAME = B\n", "2: NAME is given twice"},
        {"FIELD 12 = 1\nFIELD 012 = 0\n", "2: FIELD 12 is given twice"},
        {"NOTE 3 SPACE\nNOTE 3 SPACE = 1\n", "2: NOTE 3 SPACE is given twice"},
        {"AGE = 4 2\n", "1: AGE takes a whole number, not \"4 2\""},
        {"AGE UNIT = weeks\n", "1: AGE UNIT takes years, months or days, not \"weeks\""},
        {"SEX = Male\n", "1: SEX takes male or female, not \"Male\""},
        {"LAYOUT = 0\n", "1: LAYOUT takes current or old, not \"0\""},
        {"CHIEF COMPLAINT = 4a\n",
         "1: CHIEF COMPLAINT takes a number from -32768 to 32767, not \"4a\""},
        {"FORMAT VERSION = 40000\n",
         "1: FORMAT VERSION takes a number from -32768 to 32767, not \"40000\""},
        {"TEMPLATE TIMESTAMP = -1\n",
         "1: TEMPLATE TIMESTAMP takes a number from 0 to 4294967295, not \"-1\""},
        {"TEMPLATE TIMESTAMP = 4294967296\n",
         "1: TEMPLATE TIMESTAMP takes a number from 0 to 4294967295, not \"4294967296\""},
        {"NOTE 130 = x\n", "1: NOTE takes a note number from 0 to 129, not \"130\""},
        {"NOTE -1 = x\n", "1: NOTE takes a note number from 0 to 129, not \"-1\""},
        {"NOTE 2 SPACE = yes\n", "1: NOTE 2 SPACE takes no value, or 1 or 0, not \"yes\""},
        {"FIELD x = 1\n", "1: FIELD takes a field number, not \"x\""},
        {std::string("NAME = A\nID1 = B\0C\n", 19), "2: the line holds a NUL byte"},
    };
    for (const Case& c : cases) {
        ChartDescription chart;
        Status parsed = parse_chart_description(c.text, chart);
        // Line and wording are compared in full, so a reworded message has to be changed here as
        // well.
        EXPECT_EQ(std::to_string(parsed.line()) + ": " + parsed.reason(), c.expected) << c.text;
    }
}

TEST(ChartDescriptionParse, NoteSpaceTakesAnExplicitZero) {
    ChartDescription chart;
    ASSERT_TRUE(succeeded(parse_chart_description("NOTE 1 SPACE = 0\nNOTE 2 SPACE = 1\n", chart)));
    // "SPACE = 0" still makes an entry, with the request off; it is not treated as if the line
    // were absent.
    ASSERT_EQ(chart.notes.size(), 2u);
    EXPECT_FALSE(chart.notes[0].space_requested);
    EXPECT_TRUE(chart.notes[1].space_requested);
}

TEST(ChartDescriptionFile, ReadsAFileAndRefusesAMissingOne) {
    TempDir dir;
    testing_support::write_file(dir.file("a.chart"), "NAME = A\nSEX = female\n");
    ChartDescription chart;
    ASSERT_TRUE(succeeded(read_chart_description_file(dir.file("a.chart").c_str(), chart)));
    EXPECT_EQ(chart.name.text, "A");
    Status missing = read_chart_description_file(dir.file("none.chart").c_str(), chart);
    // A file that cannot be opened has no line to name, so the line is 0, and message() names the
    // path instead. The end of the text is the system's own wording for a missing file.
    EXPECT_EQ(missing.line(), 0);
    EXPECT_EQ(
        missing.message(),
        dir.file("none.chart") + ": cannot open the chart description: No such file or directory");
}

TEST_F(ChartRecord, TheValueKindsFollowTheDbids) {
    auto kinds = [&](std::int32_t n) {
        // Gives one letter per value, in the order a FIELD line lists them: b for a bit, s for a
        // string, L for a block of body locations. The field number is the index into
        // arrFieldRecords as it stands, with no 1 subtracted.
        return field_record::storage(*app_->arrFieldRecords[n]->record);
    };
    EXPECT_EQ(kinds(1), "bb");
    EXPECT_EQ(kinds(2), "s");
    EXPECT_EQ(kinds(3), "bbL");
    EXPECT_EQ(kinds(4), "bs");
    EXPECT_EQ(kinds(5), "bbsb");
    EXPECT_EQ(kinds(6), "");
    // The duplicate reports the kinds of field 4, yet the totals below do not grow for it, because
    // it has no storage of its own.
    EXPECT_EQ(kinds(7), "bs");
    EXPECT_EQ(app_->numBitsRequired, 150);
    EXPECT_EQ(app_->numStringsRequired, 3);
}

TEST_F(ChartRecord, CurrentLayoutHasTheSmallestShape) {
    make("NAME = DOE JOHN\nAGE = 42\nMRN = A-77\n");
    const Arecord& rec = *record_;
    EXPECT_EQ(rec.layout_version(), kCurrentLayoutVersion);
    EXPECT_EQ(rec.num_int16s(), 10);
    // 141 fixed bits and 150 field bits, rounded up to whole 32-bit words.
    EXPECT_EQ(rec.num_bits(), 320);
    // 136 fixed strings and 3 field strings, rounded up to an even count.
    EXPECT_EQ(rec.num_strs(), 140);
    // The string store has no spare room. Its 17 bytes are "DOE JOHN", "42" and "A-77" with a
    // terminator each, and the odd total shows that it is not rounded up.
    EXPECT_EQ(rec.strstore_size(), rec.strstore_used());
    EXPECT_EQ(rec.strstore_used(), 9u + 3u + 5u);
    EXPECT_EQ(rec.rawstore_size(), 0);
    EXPECT_EQ(first_field_bit(rec), 141);
    EXPECT_EQ(third_layout_value(rec), kCurrentLayoutThirdValue);
    EXPECT_EQ(first_field_string(rec), 136);
    EXPECT_EQ(medical_record_number(rec), std::string("A-77"));
    // The description gives no timestamp, so this one comes from the compiled template.
    EXPECT_EQ(template_timestamp(rec), 931234567u);
    EXPECT_EQ(record_format_version(rec), 2);
    EXPECT_EQ(chief_complaint_number(rec), 0);
    EXPECT_FALSE(is_male(rec));
    // A null result means that no problem was found in the image.
    EXPECT_EQ(Arecord::image_problem(rec.image(), rec.total_size()), nullptr);
    // The sum is a 38-byte header, 2 bytes per 16-bit value, 1 byte per 8 bits, 6 bytes per string
    // slot, then the texts: 38 + 20 + 40 + 840 + 17 = 955.
    EXPECT_EQ(rec.total_size(), 38u + 2 * 10 + 320 / 8 + 6 * 140 + rec.strstore_size());
}

TEST_F(ChartRecord, OldLayoutKeepsTheFieldStringsAtTheMedicalRecordNumbersPlace) {
    make("LAYOUT = old\nFIELD 2 = since noon\nNOTE 129 = last note\nNOTE 129 SPACE\n");
    const Arecord& rec = *record_;
    EXPECT_EQ(rec.layout_version(), kOldLayoutVersion);
    // The sum is already even, so nothing is added here, unlike the 139 strings of the current
    // layout.
    EXPECT_EQ(rec.num_strs(), 138);  // 135 + 3
    EXPECT_EQ(first_field_bit(rec), 141);
    EXPECT_EQ(first_field_string(rec), 135);
    EXPECT_EQ(rec.get_string(135), std::string("since noon"));
    // String 135 is the number's place in the current layout but the first field string in this
    // one. The accessor has to look at the layout, or it would return "since noon" as the medical
    // record number.
    EXPECT_EQ(medical_record_number(rec), std::string(""));
    EXPECT_EQ(note_text(rec, 129), std::string("last note"));
    EXPECT_TRUE(note_requested(rec, 129));
    EXPECT_EQ(rec.get_bit(140), 1);  // note 129's bit, just below the field bits
    // Record bit 141, the direct neighbour of the note bit set above, must stay clear.
    EXPECT_EQ(field_bit(0), 0);
}

TEST_F(ChartRecord, PatientDataGoesToTheFixedSlots) {
    make(
        "NAME = DOE JANE\nID1 = 17\nID2 = bed 4\nAGE = 3\nAGE UNIT = days\nSEX = female\n"
        "CHIEF COMPLAINT = -2\nFORMAT VERSION = 3\nTEMPLATE TIMESTAMP = 4000000000\n"
        "NOTE 0 = seen at home\nNOTE 5 SPACE\n");
    const Arecord& rec = *record_;
    EXPECT_EQ(patient_name(rec), std::string("DOE JANE"));
    EXPECT_EQ(id_text_1(rec), std::string("17"));
    EXPECT_EQ(id_text_2(rec), std::string("bed 4"));
    EXPECT_EQ(patient_age(rec), std::string("3"));
    EXPECT_FALSE(age_in_months(rec));
    EXPECT_TRUE(age_in_days(rec));
    EXPECT_FALSE(is_male(rec));
    EXPECT_EQ(chief_complaint_number(rec), -2);
    EXPECT_EQ(record_format_version(rec), 3);
    // The value is above 2147483647, so it survives only if the timestamp is kept and compared as
    // unsigned.
    EXPECT_EQ(template_timestamp(rec), 4000000000u);
    EXPECT_EQ(note_text(rec, 0), std::string("seen at home"));
    EXPECT_FALSE(note_requested(rec, 0));
    EXPECT_TRUE(note_requested(rec, 5));

    // Makes a second chart in the record that still holds the first one. The days flag set before
    // must be gone afterwards, not merely joined by the months flag.
    make("AGE UNIT = months\nSEX = male\n");
    EXPECT_TRUE(age_in_months(*record_));
    EXPECT_FALSE(age_in_days(*record_));
    EXPECT_TRUE(is_male(*record_));
}

TEST_F(ChartRecord, FieldValuesLandOnTheirDbids) {
    make(
        "FIELD 1 = 0 | 1\n"
        "FIELD 2 =   two days ago  \n"
        "FIELD 4 = 1 | penicillin\n"
        "FIELD 5 = 1 | 0 | since noon | 1\n");
    EXPECT_EQ(field_bit(0), 0);
    EXPECT_EQ(field_bit(1), 1);
    EXPECT_EQ(field_string(0), "two days ago");
    EXPECT_EQ(field_bit(146), 1);
    EXPECT_EQ(field_string(1), "penicillin");
    EXPECT_EQ(field_bit(147), 1);
    EXPECT_EQ(field_bit(148), 0);
    EXPECT_EQ(field_string(2), "since noon");
    EXPECT_EQ(field_bit(149), 1);
    // Nothing else is set in the field data.
    int set = 0;
    // Counts over the whole field area, so a bit written to a wrong place is caught too. The four
    // expected are 1, 146, 147 and 149; the zeros given for fields 1 and 5 add none.
    for (std::int32_t d = 0; d < app_->numBitsRequired; ++d) {
        set += field_bit(d);
    }
    EXPECT_EQ(set, 4);
}

TEST_F(ChartRecord, BodyLocationsAreBitsFromTheBlocksDbid) {
    make("FIELD 3 = 0 | 1 | 0, 17,141 , 17\n");
    const Arecord& field3 = *app_->arrFieldRecords[3]->record;
    // Index 2 is the field's third value, counted from 0, after its yes and no bits. Location n is
    // then the bit at block + n, so 17 is field bit 21 and 141 is field bit 145, the block's last.
    std::int32_t block = field_record::dbid(field3, 2);
    ASSERT_EQ(block, 4);
    EXPECT_EQ(field_bit(3), 1);  // the no bit
    std::vector<std::int32_t> locations;
    for (std::int32_t n = 0; n < 142; ++n) {
        if (field_bit(block + n)) {
            locations.push_back(n);
        }
    }
    // The repeated 17 sets the same bit again and is no error, and blanks around the commas do not
    // matter.
    EXPECT_EQ(locations, (std::vector<std::int32_t>{0, 17, 141}));
    EXPECT_EQ(field_bit(block + 142), 0);  // field 4's check box, right after the block
}

TEST_F(ChartRecord, FewerOrEmptyValuesLeaveTheStorageClear) {
    make("FIELD 5 = | 1\nFIELD 3 = 1 | |\nFIELD 4 =\n");
    // The empty first value leaves its bit clear but keeps its place, so the 1 goes to bit 148.
    // The string and the last bit of field 5 have no value on the line and stay clear.
    EXPECT_EQ(field_bit(147), 0);
    EXPECT_EQ(field_bit(148), 1);
    EXPECT_EQ(field_string(2), "");
    EXPECT_EQ(field_bit(2), 1);
    EXPECT_EQ(field_bit(146), 0);
    // An empty or missing text takes no string at all, which keeps the string store small.
    EXPECT_EQ(record_->num_strings_used(), 0);
}

TEST_F(ChartRecord, ADuplicateFieldSharesItsOriginalsStorage) {
    make("FIELD 4 = 1 | penicillin\nFIELD 7 = 0 | codeine\n");
    // Both lines write bit 146 and string 1, and the values of FIELD 7 are the ones that remain.
    // Its 0 has to be written and not skipped, or the 1 from FIELD 4 would still show.
    EXPECT_EQ(field_bit(146), 0);
    EXPECT_EQ(field_string(1), "codeine");
}

TEST_F(ChartRecord, RefusesWhatTheTemplateCannotHoldNamingTheLine) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Values are numbered from 1 in the messages, so the "2" in "1 | 0 | x | 2" is value 4. Too
    // many values are refused, whereas too few are accepted. Likewise an empty value is accepted
    // as a whole, but an empty entry between the commas of a location list is not.
    const std::vector<Case> cases = {
        {"FIELD 0 = 1\n", "1: FIELD 0: the template has no such field (its fields are 1 to 7)"},
        {"NAME = A\nFIELD 8 = 1\n",
         "2: FIELD 8: the template has no such field (its fields are 1 to 7)"},
        {"FIELD 1 = 1 | 0 | 1\n", "1: FIELD 1: 3 values given, but the field holds 2 (bit | bit)"},
        {"FIELD 3 = 1 | 0 | 4 | 1\n",
         "1: FIELD 3: 4 values given, but the field holds 3 (bit | bit | locations)"},
        {"FIELD 6 = 1\n", "1: FIELD 6: 1 value given, but the field holds 0"},
        {"FIELD 1 = yes\n", "1: FIELD 1 value 1: a bit takes 1 or 0, not \"yes\""},
        {"FIELD 5 = 1 | 0 | x | 2\n", "1: FIELD 5 value 4: a bit takes 1 or 0, not \"2\""},
        {"FIELD 3 = 1 | 0 | 3, 142\n",
         "1: FIELD 3 value 3: a body location is a number from 0 to 141, not \"142\""},
        {"FIELD 3 = 1 | 0 | 3,,4\n",
         "1: FIELD 3 value 3: a body location is a number from 0 to 141, not \"\""},
        {"FIELD 3 = 1 | 0 | -1\n",
         "1: FIELD 3 value 3: a body location is a number from 0 to 141, not \"-1\""},
        {"FIELD 3 = 1 | 0 | left knee\n",
         "1: FIELD 3 value 3: a body location is a number from 0 to 141, not \"left knee\""},
        {"LAYOUT = old\nMRN = A-77\n",
         "2: MRN: a record of the old layout holds no medical record number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(make_error(c.text), c.expected) << c.text;
    }
}

TEST_F(ChartRecord, ATextTooLongForARecordIsNamedByItsLine) {
    std::string half(7200, 'x');
    std::string error = make_error("NAME = A\nNOTE 1 = " + half + "\nNOTE 2 = " + half + "\n");
    // Compares just the fixed start of the message; the limit is looked for separately, so the
    // needed size in between is not pinned down.
    EXPECT_EQ(error.substr(0, 49), "3: the text does not fit the patient record (it w");
    EXPECT_NE(error.find("at most 15142"), std::string::npos) << error;
    // A text that just fills a whole record image is made, and is a valid image: 938 bytes
    // of header, slots and tables, "A" and the note with their terminators.
    std::string fits(15142 - 938 - 2 - 1, 'y');
    make("NAME = A\nNOTE 1 = " + fits + "\n");
    EXPECT_EQ(record_->total_size(), 15142u);
    // One more character makes 15143 bytes, which is refused at the note's line. This pins the
    // limit to the exact byte.
    EXPECT_EQ(make_error("NAME = A\nNOTE 1 = " + fits + "y\n").substr(0, 3), "2: ");
    // The refused description was given the same record_, which must still hold a valid image
    // afterwards.
    EXPECT_EQ(Arecord::image_problem(record_->image(), record_->total_size()), nullptr);
}

}  // namespace
}  // namespace talvo
