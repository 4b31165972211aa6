// talvo compile, run as a process: the failure report of every compiler message, the record
// images that --records writes (decoded here byte by byte, independently of the compiler's
// accessors), the JSON and summary output, and the scrambled form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/largest_template.h"
#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;
namespace fs = std::filesystem;

const std::string kFixtures = TALVO_FIXTURES_DIR;
// The stamp equals 14209 * 65536 + 33543. The record tests look for those two halves in separate
// int16 slots, and the text form is Tue Jul 06 04:16:07 1999 in UTC.
constexpr std::uint32_t kStamp = 931234567;

ToolResult compile(const std::vector<std::string>& args) {
    std::vector<std::string> all{"compile"};
    all.insert(all.end(), args.begin(), args.end());
    // The time zone is fixed because the compiler turns the time stamp into date text that the
    // tests compare literally; in another zone the hour would differ.
    return run_tool(TALVO_CLI, all, {"TZ=UTC"});
}

// A record image read straight from its bytes: the 38-byte header of big-endian 16-bit
// fields, then int16 slots, bitwords, the string tables and the string store.
class RecordImage {
  public:
    explicit RecordImage(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t size() const { return bytes_.size(); }
    // The cast keeps bytes from 0x80 up positive, since a signed char would spread its sign bit
    // through be16. Reading past the end throws from at() instead of returning a stray value.
    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(bytes_.at(at)); }
    // The high byte comes first, so the bytes 01 02 give 258, whatever the byte order of the
    // machine that runs the test.
    unsigned be16(std::size_t at) const { return byte(at) << 8 | byte(at + 1); }

    unsigned arec_version() const { return be16(0); }
    unsigned layout_version() const { return be16(2); }
    unsigned num_int16s() const { return be16(4); }
    unsigned num_bitwords() const { return be16(6); }
    unsigned num_strs() const { return be16(8); }
    unsigned strstore_size() const { return be16(10); }
    unsigned strstore_used() const { return be16(12); }
    unsigned strstore_free() const { return be16(14); }
    unsigned rawstore_size() const { return be16(16); }
    unsigned num_bits() const { return be16(20); }
    unsigned total_size() const { return be16(22); }

    // Area offsets in the header count from the end of the 38-byte header. With the int16 area at
    // offset 0, slot 3 is read from byte 38 + 0 + 6 = 44.
    unsigned int16(unsigned n) const { return be16(38 + be16(24) + 2 * n); }
    // The same 16 bits read as a signed number: 0xFFFD is 65533 through int16() and -3 here.
    int signed16(unsigned n) const { return static_cast<std::int16_t>(int16(n)); }
    // Bits are counted from the lowest bit of each byte, so bit 10 is the bit of value 4 in the
    // second byte of the bit area.
    bool bit(unsigned n) const { return (byte(38 + be16(26) + n / 8) >> (n % 8)) & 1u; }
    // A string is found in two steps: its length and its location come from two parallel tables of
    // 16-bit entries, and the location then counts from the start of the string store. A length of
    // 0 means an empty string, and its location is not looked at. The length leaves out the
    // terminator that the store keeps after the text.
    std::string str(unsigned n) const {
        unsigned length = be16(38 + be16(30) + 2 * n);
        if (length == 0) {
            return "";
        }
        unsigned location = be16(38 + be16(28) + 2 * n);
        return bytes_.substr(38 + be16(34) + location, length);
    }

    // The header agrees with itself and with the file: the offset chain, the sizes, and a
    // packed string store.
    void expect_consistent(const std::string& what) const {
        // The data after the header takes 2 bytes for each int16, 1 for each bitword and 6 for
        // each string, which is one 2-byte entry in each of three tables, plus the two stores. The
        // chief-complaint header has 4 int16s, 4 bitwords, 32 strings and 11 store bytes: 8 + 4 +
        // 192 + 11 = 215, so the file is 253 bytes long.
        unsigned data =
            2 * num_int16s() + num_bitwords() + 6 * num_strs() + strstore_size() + rawstore_size();
        EXPECT_EQ(arec_version(), 2u) << what;
        EXPECT_EQ(total_size(), 38 + data) << what;
        // The stated total and the real file length are checked separately, so a truncated file or
        // one with trailing bytes fails even when its header adds up.
        EXPECT_EQ(size(), 38 + data) << what;
        // A bitword holds 8 bits here, which is why the data size above adds num_bitwords()
        // without a factor.
        EXPECT_EQ(num_bits(), 8 * num_bitwords()) << what;
        EXPECT_EQ(be16(24), 0u) << what;
        // Each area must start where the one before it ends, so from here on each offset is
        // checked against the previous offset plus that area's size.
        EXPECT_EQ(be16(26), 2 * num_int16s()) << what;
        EXPECT_EQ(be16(28), be16(26) + num_bitwords()) << what;
        EXPECT_EQ(be16(30), be16(28) + 2 * num_strs()) << what;
        EXPECT_EQ(be16(32), be16(30) + 2 * num_strs()) << what;
        EXPECT_EQ(be16(34), be16(32) + 2 * num_strs()) << what;
        EXPECT_EQ(strstore_free(), 0u) << what;
        EXPECT_EQ(strstore_used(), strstore_size()) << what;
        EXPECT_EQ(rawstore_size(), 0u) << what;
    }

  private:
    std::string bytes_;
};

// Reads the numbered images of one database until the first missing number, so the index in the
// vector is the record number. A database folder that does not exist gives an empty vector, which
// the size checks in the tests then catch.
std::vector<RecordImage> database(const std::string& dir, const std::string& name) {
    std::vector<RecordImage> records;
    for (int i = 0;; ++i) {
        char file[16];
        std::snprintf(file, sizeof file, "%04d.rec", i);
        fs::path path = fs::path(dir) / name / file;
        if (!fs::exists(path)) {
            break;
        }
        records.emplace_back(read_file(path.string()));
        // Each header is checked as it is loaded, so the tests can go straight to the contents.
        // The path in the message tells which record failed.
        records.back().expect_consistent(path.string());
    }
    return records;
}

// The three counts fix the layout of a record, and with it what each slot number in the tests
// refers to.
void expect_shape(const RecordImage& rec, unsigned int16s, unsigned bits, unsigned strs,
                  const std::string& what) {
    EXPECT_EQ(rec.num_int16s(), int16s) << what;
    EXPECT_EQ(rec.num_bits(), bits) << what;
    EXPECT_EQ(rec.num_strs(), strs) << what;
}

// The small template is compiled once for the suite, and the tests share the decoded records. They
// only read them, so the tests can run in any order.
class CompiledRecords : public ::testing::Test {
  protected:
    // The databases are loaded only after the compile has returned 0, so a failed run is reported
    // with the tool's own error text.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ToolResult result =
            compile({kFixtures + "/records_small.txt", "--records", dir_->path().string()});
        ASSERT_EQ(result.status, 0) << result.err;
        cc_ = database(dir_->path().string(), "MD-cc0-Vsk1");
        app_ = database(dir_->path().string(), "MD-app0-Vsk1");
        fld_ = database(dir_->path().string(), "MD-fld0-Vsk1");
    }
    // The images were copied into memory during setup, so no test needs the folder to read a
    // record.
    static void TearDownTestSuite() { delete dir_; }
    static TempDir* dir_;
    static std::vector<RecordImage> cc_, app_, fld_;
};
TempDir* CompiledRecords::dir_ = nullptr;
std::vector<RecordImage> CompiledRecords::cc_, CompiledRecords::app_, CompiledRecords::fld_;

TEST_F(CompiledRecords, ChiefComplaintDatabase) {
    ASSERT_EQ(cc_.size(), 6u);  // header, 2 categories, 3 chief complaints
    const RecordImage& header = cc_[0];
    expect_shape(header, 4, 32, 32, "cc header");
    EXPECT_EQ(header.layout_version(), 2u);
    EXPECT_EQ(header.int16(0), 2u);
    // The 32-bit stamp is split with the low half first: slot 1 holds 33543 and slot 2 holds
    // 14209. The low half is above 32767, so it must be read unsigned.
    EXPECT_EQ(header.int16(1), kStamp & 0xFFFF);
    EXPECT_EQ(header.int16(2), kStamp >> 16);
    EXPECT_EQ(header.str(0), "Head");
    EXPECT_EQ(header.str(1), "Chest");
    // Each string is stored with one terminating byte: "Head" takes 5 and "Chest" takes 6, which
    // makes 11.
    EXPECT_EQ(header.strstore_size(), 11u);

    expect_shape(cc_[1], 2, 32, 64, "category 1");
    EXPECT_EQ(cc_[1].layout_version(), 0u);
    // Slot 0 of a category record counts its chief complaints, 2 and 1 here. Together they account
    // for records 3 to 5, which follow the category records.
    EXPECT_EQ(cc_[1].int16(0), 2u);
    EXPECT_EQ(cc_[1].str(0), "Headache");
    EXPECT_EQ(cc_[1].str(1), "Migraine");
    EXPECT_EQ(cc_[2].int16(0), 1u);
    EXPECT_EQ(cc_[2].str(0), "Chest pain");

    // Enabled-field bits: "5A" gives fields 1, 3, 6, 8; none gives 1 to 2200; "0f1" 5 to 9.
    auto enabled = [](const RecordImage& rec) {
        // The set of all bits that are on is collected, so that a stray extra bit fails the
        // comparison as well as a missing one.
        std::set<unsigned> fields;
        for (unsigned n = 0; n < rec.num_bits(); ++n) {
            if (rec.bit(n)) {
                fields.insert(n);
            }
        }
        return fields;
    };
    for (int i = 3; i < 6; ++i) {
        // The 2208 bits take 276 bytes. Field numbers are used directly as bit numbers, so bits 0
        // to 2200 fit with seven to spare.
        expect_shape(cc_[i], 0, 2208, 0, "cc");
        EXPECT_EQ(cc_[i].size(), 38u + 276u);
        EXPECT_EQ(cc_[i].layout_version(), 0u);
    }
    // Each hex digit covers four fields, lowest bit first. The 5 (binary 0101) enables fields 1
    // and 3 of the first four, and the A (1010) enables 6 and 8 of the next four.
    EXPECT_EQ(enabled(cc_[3]), (std::set<unsigned>{1, 3, 6, 8}));
    std::set<unsigned> all;
    // Bit 0 must stay off even when every field is enabled, because field numbers start at 1.
    for (unsigned n = 1; n <= 2200; ++n) {
        all.insert(n);
    }
    EXPECT_EQ(enabled(cc_[4]), all);
    // In "0f1" the 0 leaves fields 1 to 4 off, the f enables 5 to 8 and the 1 enables 9.
    EXPECT_EQ(enabled(cc_[5]), (std::set<unsigned>{5, 6, 7, 8, 9}));
}

TEST_F(CompiledRecords, ApplicationDefinitionDatabase) {
    ASSERT_EQ(app_.size(), 6u);  // header, 2 sections, 3 subsections
    const RecordImage& header = app_[0];
    expect_shape(header, 164, 0, 36, "appdef header");
    EXPECT_EQ(header.layout_version(), 2u);
    EXPECT_EQ(header.int16(0), 2u);
    EXPECT_EQ(header.int16(1), 3u);
    EXPECT_EQ(header.int16(2), 2u);
    // The billing thresholds lie level by level, 32 slots apart: section s at level n is in slot 2
    // + s + 32 * (n - 1). Section 1 at level 2 is therefore in slot 35, and section 2 at level 1
    // in slot 4.
    EXPECT_EQ(header.int16(3), 3u);   // section 1, level 1
    EXPECT_EQ(header.int16(35), 7u);  // section 1, level 2
    EXPECT_EQ(header.int16(4), 5u);   // section 2, level 1
    // All remaining slots must be zero, so a threshold written to the wrong section or level is
    // caught.
    for (unsigned slot = 5; slot < 164; ++slot) {
        if (slot != 35) {
            EXPECT_EQ(header.int16(slot), 0u) << slot;
        }
    }
    EXPECT_EQ(header.str(0), "History");
    EXPECT_EQ(header.str(1), "HPI");
    // The title lines start at string 31, behind room for 31 section labels. The sample gives two
    // lines, so the third string stays empty.
    EXPECT_EQ(header.str(31), "County General");
    EXPECT_EQ(header.str(32), "Emergency Department");
    EXPECT_EQ(header.str(33), "");

    expect_shape(app_[1], 2, 0, 128, "section 1");
    // A section record holds the number of its subsections and the record number of the first one.
    // Section 1 has two, in records 3 and 4, so section 2 starts at record 5.
    EXPECT_EQ(app_[1].int16(0), 2u);
    EXPECT_EQ(app_[1].int16(1), 3u);  // records 3 and 4 of the database
    EXPECT_EQ(app_[1].str(0), "General");
    EXPECT_EQ(app_[1].str(1), "Pain");
    EXPECT_EQ(app_[2].int16(0), 1u);
    EXPECT_EQ(app_[2].int16(1), 5u);
    EXPECT_EQ(app_[2].str(0), "Location");

    // Each pair is a field count and the first field number. The runs 1 to 2, 3, and 4 to 5 follow
    // one another without a gap and cover the five fields.
    const unsigned fields[][2] = {{2, 1}, {1, 3}, {2, 4}};
    for (int k = 0; k < 3; ++k) {
        const RecordImage& sub = app_[3 + k];
        expect_shape(sub, 2, 0, 0, "subsection");
        // Two int16 slots after the header make 38 + 4 = 42 bytes.
        EXPECT_EQ(sub.size(), 42u);
        EXPECT_EQ(sub.int16(0), fields[k][0]) << k;
        EXPECT_EQ(sub.int16(1), fields[k][1]) << k;
    }
}

TEST_F(CompiledRecords, FieldHeader) {
    ASSERT_EQ(fld_.size(), 6u);
    const RecordImage& header = fld_[0];
    // The 5506 slots hold 5 leading values, two age tables of 2200 slots each from slots 5 and
    // 2205, and the byte table from slot 4405. The last 1101 slots give that table 2202 bytes.
    expect_shape(header, 5506, 0, 2, "field header");
    EXPECT_EQ(header.layout_version(), 2u);
    EXPECT_EQ(header.int16(0), 5u);
    EXPECT_EQ(header.int16(1), kStamp & 0xFFFF);
    EXPECT_EQ(header.int16(2), kStamp >> 16);
    // Slots 3 and 4 are the bits and strings that a patient's answers need. The highest bit number
    // handed out below is 149 and the highest string number is 3, so the counts are 150 and 4.
    EXPECT_EQ(header.int16(3), 150u);
    EXPECT_EQ(header.int16(4), 4u);
    EXPECT_EQ(header.str(0), "Tue Jul 06 04:16:07 1999");
    // Age tables: field 1 is adult (156 to 2000 months), the others 0 to 2000.
    EXPECT_EQ(header.int16(5), 0u);
    // The tables are indexed by field number, with entry 0 unused. The lower limit of field 1 is
    // in slot 5 + 1 and its upper limit in slot 2205 + 1.
    EXPECT_EQ(header.int16(6), 156u);
    EXPECT_EQ(header.int16(2206), 2000u);
    for (unsigned n = 2; n <= 5; ++n) {
        EXPECT_EQ(header.int16(5 + n), 0u) << n;
        EXPECT_EQ(header.int16(2205 + n), 2000u) << n;
    }
    // Entry 6 lies just past the last field. It must be zero in both age tables and in the byte
    // table, so that nothing is written beyond the five fields.
    EXPECT_EQ(header.int16(5 + 6), 0u);
    EXPECT_EQ(header.int16(2205 + 6), 0u);
    // Byte table from int16 slot 4405: complexity OR 16 times sex.
    const unsigned table = 38 + 2 * 4405;
    EXPECT_EQ(header.byte(table + 0), 0u);
    // The low four bits hold the complexity and the next bits the sex: 3 + 16 = 19 for field 1,
    // and 2 + 32 = 34 for a field that sets neither.
    EXPECT_EQ(header.byte(table + 1), 3u + 16u);  // complexity 3, female
    for (unsigned n = 2; n <= 5; ++n) {
        EXPECT_EQ(header.byte(table + n), 2u + 32u) << n;  // defaults: 2, both
    }
    EXPECT_EQ(header.byte(table + 6), 0u);
}

TEST_F(CompiledRecords, FieldRecordsOfEveryLayout) {
    // Field 1: yesno, small layout.
    const RecordImage& yesno = fld_[1];
    // The string count tells the layouts apart: 4 for the small one, 8 for the plain one, 24 for
    // the list and 546 for the composite. The three simple layouts share 32 int16s and 128 bits.
    expect_shape(yesno, 32, 128, 4, "yesno");
    // Slot 0 is the field type code, slot 1 the field number, and slots 2 and 3 repeat the age
    // limits that the field header holds for this field.
    EXPECT_EQ(yesno.int16(0), 3u);
    EXPECT_EQ(yesno.int16(1), 1u);
    EXPECT_EQ(yesno.int16(2), 156u);
    EXPECT_EQ(yesno.int16(3), 2000u);
    EXPECT_EQ(yesno.int16(4), 3u);
    // Slots from 5 on name the storage of the field's answers. As the first field, this one gets
    // bits 0 and 1.
    EXPECT_EQ(yesno.int16(5), 0u);
    EXPECT_EQ(yesno.int16(6), 1u);
    EXPECT_EQ(yesno.int16(27), 1u);
    EXPECT_EQ(yesno.int16(31), 9u);
    EXPECT_EQ(yesno.str(0), "today");
    EXPECT_EQ(yesno.str(1), "fever");
    EXPECT_EQ(yesno.strstore_size(), 12u);
    // All 128 flags are checked, so a flag set by mistake fails here even if no test names it.
    for (unsigned b = 0; b < 128; ++b) {
        EXPECT_EQ(yesno.bit(b), b == 40) << b;  // indent only
    }

    // Field 2: checkbox edit, plain layout: a bit then a string.
    const RecordImage& plain = fld_[2];
    expect_shape(plain, 32, 128, 8, "checkbox edit");
    EXPECT_EQ(plain.int16(0), 19u);
    EXPECT_EQ(plain.int16(1), 2u);
    // Bits and strings are numbered separately across the template: this field takes the next free
    // bit, 2, but the first string, 0.
    EXPECT_EQ(plain.int16(5), 2u);  // bit 2
    EXPECT_EQ(plain.int16(6), 0u);  // string 0
    EXPECT_EQ(plain.int16(22), 20u);
    EXPECT_EQ(plain.str(1), "other");
    EXPECT_EQ(plain.str(2), "mg");
    EXPECT_TRUE(plain.bit(0));   // numeric
    EXPECT_TRUE(plain.bit(38));  // not billable

    // Field 3: popup list, list layout.
    const RecordImage& list = fld_[3];
    expect_shape(list, 32, 128, 24, "popup list");
    EXPECT_EQ(list.int16(0), 4u);
    EXPECT_EQ(list.int16(5), 1u);  // string 1
    EXPECT_EQ(list.int16(21), 3u);
    EXPECT_EQ(list.int16(23), 2u);
    EXPECT_EQ(list.int16(24), 50u);
    EXPECT_EQ(list.int16(25), 101u);
    EXPECT_EQ(list.int16(28), 10u);
    // The value is negative, so it is read with signed16; int16 would give 65533.
    EXPECT_EQ(list.signed16(29), -3);
    EXPECT_EQ(list.int16(31), 9u);
    EXPECT_EQ(list.str(1), "onset");
    // The list entries start at string 9, behind the labels. The third entry is a single blank and
    // must stay distinct from the empty string 12, which is no entry.
    EXPECT_EQ(list.str(9), "sudden");
    EXPECT_EQ(list.str(10), "gradual");
    EXPECT_EQ(list.str(11), " ");
    EXPECT_EQ(list.str(12), "");

    // Field 4: yesno bodyloc: bits 3, 4, then the block from bit 5; the diagram in slot 26.
    const RecordImage& bodyloc = fld_[4];
    expect_shape(bodyloc, 32, 128, 4, "yesno bodyloc");
    EXPECT_EQ(bodyloc.int16(0), 21u);
    // The numbering goes on from field 2, which took bit 2. The block starting at bit 5 is named
    // by its first bit only, so the slot after it stays 0.
    EXPECT_EQ(bodyloc.int16(5), 3u);
    EXPECT_EQ(bodyloc.int16(6), 4u);
    EXPECT_EQ(bodyloc.int16(7), 5u);
    EXPECT_EQ(bodyloc.int16(8), 0u);
    EXPECT_EQ(bodyloc.int16(26), 3u);

    // Field 5: composite; the block's 142 bits put its radio at bit 147.
    const RecordImage& comp = fld_[5];
    // A composite keeps one array of 32 slots for each property of its subfields, at slots 33, 65,
    // 97, 129, 161, 193 and 225. A value for subfield s is at the start of the array plus s, with
    // s counted from 0.
    expect_shape(comp, 258, 128, 546, "composite");
    EXPECT_EQ(comp.int16(0), 28u);
    EXPECT_EQ(comp.int16(30), 6u);  // subfields
    EXPECT_EQ(comp.int16(27), 2u);  // one linefeed
    EXPECT_EQ(comp.int16(31), 33u);
    // These are the type codes of the six subfields in template order, read from the array at slot
    // 129.
    const unsigned kinds[] = {26, 6, 4, 29, 3, 5};
    for (unsigned s = 0; s < 6; ++s) {
        EXPECT_EQ(comp.int16(129 + s), kinds[s]) << s;
    }
    // Six subfields use five storage ids, packed without gaps, so the next slot must be 0. The
    // first id is bit 147 because the block of field 4 covers bits 5 to 146. The ids 2 and 3 are
    // string numbers, the others bit numbers.
    const unsigned dbids[] = {147, 2, 148, 149, 3};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(comp.int16(5 + i), dbids[i]) << i;
    }
    EXPECT_EQ(comp.int16(5 + 5), 0u);
    EXPECT_EQ(comp.int16(193 + 2), 2u);   // list count of subfield 2
    EXPECT_EQ(comp.int16(65 + 2), 9u);    // capacity of subfield 2
    EXPECT_EQ(comp.int16(161 + 4), 12u);  // group id of subfield 4
    EXPECT_EQ(comp.int16(225 + 5), 4u);   // operand of subfield 5
    EXPECT_EQ(comp.int16(97 + 5), 30u);   // screen width of subfield 5
    EXPECT_EQ(comp.int16(33 + 5), 1u);    // field align of subfield 5
    // In a composite the numeric flag is kept for each subfield, at the bit with the subfield's
    // number.
    EXPECT_TRUE(comp.bit(5));             // subfield 5 numeric
    EXPECT_FALSE(comp.bit(2));
    EXPECT_EQ(comp.str(1), "rhythm");
    EXPECT_EQ(comp.str(2), "regular");
    // Each subfield has 16 strings for its list, starting at string 33. Subfield 2 therefore
    // begins at 33 + 2 * 16 = 65, and its two entries are strings 65 and 66.
    EXPECT_EQ(comp.str(33 + 32), "x");
    EXPECT_EQ(comp.str(33 + 33), "y");
}

// The templates that reach the limits which take many lines, written out by the test.
const std::string kLimitPrelude =
    "VKTIMESTAMP = 1\nBEGIN CCCAT = A\nBEGIN CC = a\nEND CCDEFS\n"
    "AGE RANGE INFANT MAX MONTHS = 23\nAGE RANGE CHILD MIN YEARS = 2\n"
    "AGE RANGE CHILD MAX YEARS = 12\nAGE RANGE ADULT MIN YEARS = 13\n";
// This text is three lines long, and the subsection built from it below is five. The expected line
// numbers in the limit cases are computed from these lengths, so adding a line here shifts them.
const std::string kLimitField = "BEGIN FIELD\nFIELD TYPE = label\nEND FIELD\n";
// This uses kLimitField while it is being initialized, so it must stay below it in the file.
const std::string kLimitSubsection = "BEGIN SUBSECTION = s\n" + kLimitField + "END SUBSECTION\n";

std::string repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// A one-field template with the age setting on line 6 and the field line on line 13.
std::string age_template(const std::string& setting, const std::string& field_line) {
    return "VKTIMESTAMP = 931234567\nBEGIN CCCAT = Head\nBEGIN CC = Headache\nEND CCDEFS\n"
           "AGE RANGE INFANT MAX MONTHS = 23\n" +
           setting + "AGE RANGE CHILD MAX YEARS = 12\nAGE RANGE ADULT MIN YEARS = 13\n" +
           "BEGIN SECTION = S\nBEGIN SUBSECTION = T\nBEGIN FIELD\nFIELD TYPE = yesno\n" +
           field_line + "END FIELD\nEND SUBSECTION\nEND SECTION\n";
}

// Every failure message that a template can reach, with the line that talvo compile names:
// a fixture file of tests/fixtures/compile_errors, or a template the test writes.
TEST(CompileFailures, EveryMessageWithItsLine) {
    struct Case {
        const char* fixture;  // nullptr: the text below
        int line;
        const char* message;
        // The default lets fixture rows leave the text out. It is a std::string and not a pointer
        // because one case contains a NUL byte: that row passes the length 55 explicitly, since
        // construction from a plain literal would stop at the NUL.
        std::string text = {};
    };
    const Case cases[] = {
        // Shared line rules and the id-tag registry.
        {"line_too_long", 9, "dsstring input buffer overflow"},
        {nullptr, 3, "NUL byte in template line",  // would cut the line and drop a CC
         std::string("BEGIN CCCAT = A\nBEGIN CC = a\nBEGIN CC = b\0c\nEND CCDEFS\n", 55)},
        {"duplicate_id_tag", 17, "Duplicate id tag"},
        {"unknown_field_tag", 13, "Failure to find field tag"},
        {"duplicate_of_itself", 14, "Invalid fieldnum in mapper"},
        // Chief complaints.
        {"cc_outside_category", 2, "BEGIN CC outside cc category"},
        {"no_category", 3, "EOF outside cc category"},
        {"empty_category", 3, "No ccs in cc cat"},
        {"empty_last_category", 6, "No ccs in category"},
        {"enabled_fields_outside_cc", 3, "Enabled fields outside cc def"},
        {"enabled_fields_too_long", 4, "invalid bitnum"},
        {"category_label_too_long", 5, "Record out of string space"},
        // Sections.
        {"billing_outside_section", 16, "billing level outside section"},
        {"billing_value_too_long", 10, "oops, buf overflow"},
        {"six_billing_thresholds", 10, "invalid billing level"},
        {"subsection_outside_section", 9, "subsection outside section"},
        {"four_title_lines", 19, "Too many title lines"},
        {"six_billing_levels", 9, "Too many billing levels"},
        {"section_without_subsections", 10, "No subsections in section"},
        {"eof_inside_section", 14, "EOF inside section"},
        {"subsection_within_subsection", 14, "Begin subsection within subsection"},
        {"subsection_without_fields", 11, "No fields in subsection"},
        {"field_outside_subsection", 15, "BEGIN FIELD outside subsection"},
        {"section_inside_section", 15, "BEGIN SECTION inside section"},
        {"end_section_twice", 16, "END SECTION outside section"},
        {"end_subsection_twice", 15, "END SUBSECTION outside subsection"},
        {"eof_inside_subsection", 14, "EOF inside subsection"},
        // Fields.
        {"age_ranges_not_set", 10, "Age ranges not set"},
        {"already_composite", 14, "Already composite in field type"},
        {"invalid_field_type", 12, "invalid field type"},
        {"subfield_not_composite", 13, "Not composite in subfield type"},
        {"too_many_subfields", 45, "Too many subfields"},
        {"too_many_popups", 19, "Too many popups"},
        {"invalid_subfield_type", 14, "invalid subfield type"},
        {"invalid_sex", 13, "invalid SEX value"},
        {"list_begun_twice", 15, "Begin list with num entries != 0"},
        {"seventeen_list_entries", 31, "too many list items"},
        {"sixteen_entries_in_popup_list", 29, "Invalid string number"},
        {"invalid_age_range", 13, "Invalid AGE RANGE"},
        {nullptr, 6, "Invalid AGE RANGE",  // 12 * years overflows, far beyond 16 bits
         age_template("AGE RANGE CHILD MIN YEARS = 931234567\n", "AGE RANGE = adult\n")},
        {nullptr, 6, "Invalid AGE RANGE",
         age_template("AGE RANGE INFANT MAX MONTHS = 32768\n", "AGE RANGE = adult\n")},
        {nullptr, 13, "Invalid AGE RANGE",  // 36000 months
         age_template("AGE RANGE CHILD MIN YEARS = 2\n", "MIN AGE YEARS = 3000\n")},
        {"invalid_diagram", 13, "Invalid diagram name"},
        {"invalid_database_bit", 13, "couldn't interpret database bit id"},
        {"seventeen_dbids", 21, "Too many dbid's in one field"},
        {"nine_labels", 21, "Too many labels for one field"},
        {"thirty_three_composite_labels", 45, "Too many labels for composite field"},
        {"label_too_long_for_store", 14, "Record out of string space"},
        {"duplicate_into_smaller", 17, "Src has smaller int capacity"},
        {"field_inside_field", 13, "BEGIN FIELD inside field"},
        {"eof_inside_field", 14, "EOF inside field"},
        // Field header.
        {"negative_time_stamp", 15, "Failed to create time string"},
        // Limits.
        {nullptr, 66, "Too many ccs in category",
         "BEGIN CCCAT = A\n" + repeat("BEGIN CC = a\n", 64) + "END CCDEFS\n"},
        {nullptr, 65, "Invalid string number",  // a 33rd category: no label string left
         repeat("BEGIN CCCAT = A\nBEGIN CC = a\n", 32) + "BEGIN CCCAT = B\n"},
        {nullptr, 8 + 32 * 7, "too many sections",  // after the header pass read the file
         kLimitPrelude + repeat("BEGIN SECTION = S\n" + kLimitSubsection + "END SECTION\n", 32)},
        {nullptr, 8 + 2 + 128 * 5, "Too many subsections",
         kLimitPrelude + "BEGIN SECTION = S\n" + repeat(kLimitSubsection, 128) + "END SECTION\n"},
        {nullptr, 8 + 2 + 2199 * 3 + 1, "Too many fields",  // the 2200th BEGIN FIELD
         kLimitPrelude + "BEGIN SECTION = S\nBEGIN SUBSECTION = s\n" + repeat(kLimitField, 2200) +
             "END SUBSECTION\nEND SECTION\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Generated cases take turns in this one file. A fixture case replaces the path, so the
        // message is expected to name the fixture instead.
        std::string path = dir.file("limit.txt");
        if (c.fixture != nullptr) {
            path = kFixtures + "/compile_errors/" + c.fixture + ".txt";
        } else {
            write_file(path, c.text);
        }
        ToolResult result = compile({path});
        // These checks do not end the loop, so one wrong message does not hide the cases after it.
        EXPECT_EQ(result.status, 1) << c.message;
        std::string limit =
            c.message == std::string("dsstring input buffer overflow")
                ? " (a template line holds at most 1013 characters and its line end)"
                : "";
        // The whole error output must equal this one line, so a second message or a different line
        // number also fails.
        EXPECT_EQ(result.err, path + ":" + std::to_string(c.line) + ": " + c.message + limit + "\n")
            << c.message;
        EXPECT_EQ(result.out, "") << c.message;
    }
}

// A template that is no regular file is refused at once, naming what it is: a FIFO with no
// writer would otherwise hold the compile forever (the short limit ends the tool if it waits).
TEST(CompileTool, ATemplateThatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    std::string fifo = dir.file("template.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {{fifo, "not a regular file (a FIFO)"}};
    // This device never reaches an end of file, so reading it as a template would not finish. The
    // case is added only where the device exists.
    if (std::filesystem::exists("/dev/zero")) {
        cases.push_back({"/dev/zero", "not a regular file (a character device)"});
    }
    for (const Case& c : cases) {
        // The tool is run directly here because compile() has no way to pass the limit, the last
        // argument.
        ToolResult result = run_tool(TALVO_CLI, {"compile", c.path}, {"TZ=UTC"}, 20);
        EXPECT_EQ(result.status, 1) << c.path;
        EXPECT_EQ(result.err,
                  "talvo: " + c.path + ": Failure opening template file: " + c.reason + "\n");
    }
}

TEST(CompileTool, UnopenableTemplateAndUsage) {
    TempDir dir;
    std::string missing = dir.file("missing.txt");
    ToolResult result = compile({missing});
    EXPECT_EQ(result.status, 1);
    // When the template cannot be opened there is no line to name, so the message starts with the
    // tool's name instead of the path and line number used for template errors.
    EXPECT_EQ(result.err,
              "talvo: " + missing + ": Failure opening template file: No such file or directory\n");
    result = compile({dir.path().string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "talvo: " + dir.path().string() +
                              ": Failure opening template file: not a regular file (a directory)\n");
    // A file name that would act on the terminal is shown escaped.
    std::string odd = dir.file("odd\x1b[31m.txt");
    write_file(odd, "VKTIMESTAMP = 1\n" + std::string(1200, 'x') + "\n");
    result = compile({odd});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, dir.file("odd\\x1B[31m.txt") +
                              ":2: dsstring input buffer overflow (a template line holds at most "
                              "1013 characters and its line end)\n");

    // Usage errors give status 2, which keeps them apart from a failed compile with 1. The four
    // cases are no template, two templates, an unknown option and an option without its value.
    EXPECT_EQ(compile({}).status, 2);
    EXPECT_EQ(compile({"a.txt", "b.txt"}).status, 2);
    EXPECT_EQ(compile({"a.txt", "--bogus"}).status, 2);
    EXPECT_EQ(compile({"a.txt", "--records"}).status, 2);
    ToolResult help = compile({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--records DIR"), std::string::npos);
}

TEST(CompileTool, SummaryAndTrace) {
    TempDir dir;
    std::string path = kFixtures + "/er_template.txt";
    ToolResult result = compile({path, "--trace", dir.file("trace.txt")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "template: " + path +
                              "\n"
                              "time stamp: 931234567 (Tue Jul 06 04:16:07 1999)\n"
                              "categories: 5\n"
                              "chief complaints: 18\n"
                              "sections: 8\n"
                              "subsections: 28\n"
                              "fields: 99\n"
                              "bits required: 1682\n"
                              "strings required: 58\n");
    std::string trace = read_file(dir.file("trace.txt"));
    // The trace is only searched for its opening and closing lines, so whatever it logs between
    // them can change without breaking this test.
    EXPECT_NE(trace.find("Building Template: " + path + "\n"), std::string::npos);
    EXPECT_NE(trace.find("Done Building template " + path + "\n"), std::string::npos);
}

// The emergency-room sample holds what the printout and the demo rely on.
TEST(CompileTool, SampleTemplateJson) {
    ToolResult result = compile({kFixtures + "/er_template.txt", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    nlohmann::json j = nlohmann::json::parse(result.out);
    EXPECT_EQ(j["time_stamp"], kStamp);
    EXPECT_EQ(j["billing_levels"], 5);
    EXPECT_EQ(j["title_page"].size(), 3u);
    EXPECT_EQ(j["title_page"][2], "Physician Record");
    EXPECT_EQ(j["sections"][1]["label"], "HPI");
    EXPECT_EQ(j["categories"][0]["chief_complaints"][0]["label"], "Chest pain");

    std::set<int> types;
    std::set<std::string> id_tags;
    int suppressed = 0;
    int group_ends = 0;
    for (const auto& f : j["fields"]) {
        types.insert(f["type"].get<int>());
        // A field without an id tag has an empty one, which is left out because it would not be
        // found in the list of known tags below.
        if (!f["print_controls"]["id_tag"].get<std::string>().empty()) {
            id_tags.insert(f["print_controls"]["id_tag"].get<std::string>());
        }
        suppressed += f["print_controls"]["suppress"].get<bool>() ? 1 : 0;
        group_ends += f["print_controls"]["end_labeled_group"].get<bool>() ? 1 : 0;
    }
    std::set<int> all_types;
    // The sample must use each field type from 1 to 28 except 25, and no other. Types of subfields
    // inside composites are not collected here.
    for (int code = 1; code <= 28; ++code) {
        if (code != 25) {
            all_types.insert(code);
        }
    }
    EXPECT_EQ(types, all_types);
    EXPECT_GE(suppressed, 1);
    EXPECT_GE(group_ends, 2);
    // Every print id tag is one that the printout tells.
    const std::set<std::string> told = {"hpi::presented immediately",
                                        "guic+/-",
                                        "hrs/mins dual edit",
                                        "massive eye palsey composite",
                                        "Normal HEENT exam",
                                        "Normal neck exam",
                                        "Normal cardio vascular exam",
                                        "Normal chest/lung exam",
                                        "Normal abdominal exam",
                                        "Normal uro-genital exam",
                                        "Normal musculo-skeletal exam",
                                        "Normal skin exam",
                                        "Normal neuro/psychiatric exam",
                                        "Obtunded or Comatose"};
    // The check goes one way: each tag in the sample must be in the list, but the list may hold
    // tags that the sample does not use.
    for (const std::string& tag : id_tags) {
        EXPECT_EQ(told.count(tag), 1u) << tag;
    }
    // The Procedures section's subsections are procedures the printout knows.
    const std::set<std::string> procedures = {"Remove FB eye",    "Inter Occ Press",
                                              "Lacer Repair",     "Reduct Disloc",
                                              "N.G. Tube Place.", "Central Line Place",
                                              "Xtrnl Pacemaker",  "Intrnl Pacemaker",
                                              "Incision & Drain", "Lumbar Puncture",
                                              "Consc Sedation",   "Thoracotomy",
                                              "Pericardiocent.",  "CPR",
                                              "Nasal Pack"};
    // Without this flag the check would pass with nothing compared if the section were renamed or
    // removed.
    bool found = false;
    for (const auto& section : j["sections"]) {
        if (section["label"] == "Procedures") {
            found = true;
            for (const auto& sub : section["subsections"]) {
                // Labels are matched exactly, including their abbreviations and periods, so a
                // changed spelling in the template fails here.
                EXPECT_EQ(procedures.count(sub["label"].get<std::string>()), 1u) << sub["label"];
            }
        }
    }
    EXPECT_TRUE(found);
    // The duplicated allergies field shares the first one's storage.
    const auto& fields = j["fields"];
    int original = -1;
    int copy = -1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The empty check comes first because labels[0] may only be read when there is a label.
        // The first match goes into original and later ones into copy.
        if (!fields[i]["labels"].empty() && fields[i]["labels"][0] == "allergic to") {
            (original < 0 ? original : copy) = static_cast<int>(i);
        }
    }
    // A copy is recorded only after an original, so this one check makes both indexes valid for
    // the comparison below.
    ASSERT_GE(copy, 0);
    EXPECT_EQ(fields[original]["dbids"], fields[copy]["dbids"]);
}

// A scrambled copy compiles to byte-identical records.
TEST(CompileTool, ScrambledSampleGivesTheSameRecords) {
    TempDir dir;
    std::string scrambled = dir.file("scrambled.txt");
    ASSERT_EQ(run_tool(TALVO_CLI, {"scramble", kFixtures + "/er_template.txt", scrambled}).status,
              0);
    // If scrambling left the text unchanged, the comparison of the records would prove nothing.
    ASSERT_NE(read_file(scrambled), read_file(kFixtures + "/er_template.txt"));
    ASSERT_EQ(compile({kFixtures + "/er_template.txt", "--records", dir.file("plain")}).status, 0);
    ASSERT_EQ(compile({scrambled, "--records", dir.file("scrambled")}).status, 0);
    int files = 0;
    for (const char* db : {"MD-cc0-Vsk1", "MD-app0-Vsk1", "MD-fld0-Vsk1"}) {
        // Each record file of the plain compile is looked up under the same database and file name
        // in the scrambled output.
        for (const auto& entry : fs::directory_iterator(fs::path(dir.file("plain")) / db)) {
            std::string other =
                (fs::path(dir.file("scrambled")) / db / entry.path().filename()).string();
            EXPECT_EQ(read_file(entry.path().string()), read_file(other)) << entry.path();
            ++files;
        }
    }
    // 1 + 5 + 18 chief-complaint, 1 + 8 + 28 section and 1 + 99 field records.
    EXPECT_EQ(files, 24 + 37 + 100);
}

TEST(CompileTool, RecordsDirectoryHoldsOnlyTheLatestTemplate) {
    TempDir dir;
    std::string out = dir.file("out");
    ASSERT_EQ(compile({kFixtures + "/er_template.txt", "--records", out}).status, 0);
    ASSERT_TRUE(fs::exists(out + "/MD-fld0-Vsk1/0097.rec"));
    // This file has no record name. It must survive the next compile, while leftover numbered
    // records must go.
    write_file(out + "/MD-fld0-Vsk1/notes.txt", "kept");
    ASSERT_EQ(compile({kFixtures + "/records_small.txt", "--records", out}).status, 0);
    // The second template has five fields, so its records run from 0000 to 0005. Record 0006 could
    // only be left from the larger template, and a reader that goes on to the first missing number
    // would take it as part of the new database.
    EXPECT_FALSE(fs::exists(out + "/MD-fld0-Vsk1/0006.rec"));
    EXPECT_TRUE(fs::exists(out + "/MD-fld0-Vsk1/0005.rec"));
    EXPECT_TRUE(fs::exists(out + "/MD-fld0-Vsk1/notes.txt"));
    // A failed compile writes nothing.
    ASSERT_EQ(compile({kFixtures + "/compile_errors/invalid_sex.txt", "--records", out}).status, 1);
    // The records of the last successful compile must still be there, so old files may not be
    // removed before the new template has compiled.
    EXPECT_TRUE(fs::exists(out + "/MD-fld0-Vsk1/0005.rec"));
}

TEST(CompileTool, LargestTemplate) {
    TempDir dir;
    std::string path = dir.file("largest.txt");
    ASSERT_TRUE(testing_support::write_largest_template(path));
    ToolResult result = compile({path, "--records", dir.file("rec")});
    ASSERT_EQ(result.status, 0) << result.err;
    // These are the largest counts that compile. The failure cases above go one step further: a
    // 33rd category, 32 sections, 128 subsections and a 2200th field. The 2016 chief complaints
    // are 63 in each of the 32 categories.
    EXPECT_NE(result.out.find("categories: 32\nchief complaints: 2016\nsections: 31\n"
                              "subsections: 127\nfields: 2199\n"),
              std::string::npos)
        << result.out;
    // Record 0 is the header, so the last record number equals the number of entries: 32 + 2016 =
    // 2048 here, 31 + 127 = 158 for the sections and 2199 for the fields.
    EXPECT_TRUE(fs::exists(dir.file("rec") + "/MD-cc0-Vsk1/2048.rec"));
    EXPECT_TRUE(fs::exists(dir.file("rec") + "/MD-app0-Vsk1/0158.rec"));
    EXPECT_TRUE(fs::exists(dir.file("rec") + "/MD-fld0-Vsk1/2199.rec"));
}

}  // namespace
}  // namespace talvo
