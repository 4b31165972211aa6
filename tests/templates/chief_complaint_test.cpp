// Chief-complaint definitions: the header, category and chief-complaint records.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "support/dsstring.h"
#include "templates/appdefinition.h"
#include "templates/cc_records.h"
#include "templates/template_text.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::compile_failure;
using testing_support::compile_text;
using testing_support::kAgeSettings;
using testing_support::TempDir;

// A template whose only content is its chief-complaint definitions.
std::string cc_template(const std::string& definitions) {
    // The definitions go in front of END CCDEFS, so text that a test appends to the result lies
    // behind the end of the definitions.
    return "VKTIMESTAMP = 931234567\n" + definitions + "END CCDEFS\n" + kAgeSettings;
}

// Gives bare BEGIN CC lines numbered from 1, and an empty string for a count of 0. The caller must
// put a BEGIN CCCAT line in front of them, because a complaint outside a category is refused.
std::string ccs(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "BEGIN CC = complaint " + std::to_string(i) + "\n";
    }
    return text;
}

// Counts from 1 and gets there with first() and n - 1 calls of next(), which moves the list's
// current position. The list must hold at least n items, as the pointer is dereferenced without a
// check. The reference is to the list's own item, so it lasts no longer than that item.
Arecord& nth(PtrList<Arecord, ListOwnership::owning>& list, int n) {
    Arecord* item = list.first();
    for (int i = 1; i < n; ++i) {
        item = list.next();
    }
    return *item;
}

TEST(ChiefComplaints, RecordsInFileOrder) {
    TempDir dir;
    auto app = compile_text(dir, cc_template("BEGIN CCCAT = Head\n"
                                             "BEGIN CC = Headache\n"
                                             "ENABLED FIELDS = 1\n"
                                             "BEGIN CC = Migraine\n"
                                             "BEGIN CC = Head injury\n"
                                             "BEGIN CCCAT = Chest\n"
                                             "BEGIN CC = Chest pain\n"
                                             "ENABLED FIELDS = 8\n"
                                             "BEGIN CC = Palpitations\n"));
    const Arecord& header = app->theCCHeaderRecord;
    EXPECT_EQ(header.layout_version(), 2);
    EXPECT_EQ(cc_header::num_categories(header), 2);
    EXPECT_STREQ(cc_header::category_label(header, 1), "Head");
    EXPECT_STREQ(cc_header::category_label(header, 2), "Chest");
    EXPECT_EQ(cc_header::time_stamp(header), 931234567);
    ASSERT_EQ(app->lstCCCategoryRecords.count(), 2);
    Arecord& chest = nth(app->lstCCCategoryRecords, 2);
    EXPECT_EQ(chest.layout_version(), 0);
    EXPECT_EQ(cc_category::num_ccs(chest), 2);
    EXPECT_STREQ(cc_category::cc_label(chest, 1), "Chest pain");
    EXPECT_STREQ(cc_category::cc_label(chest, 2), "Palpitations");
    // Chief complaint 4 is the first of the second category.
    ASSERT_EQ(app->lstCCRecords.count(), 5);
    Arecord& fourth = nth(app->lstCCRecords, 4);
    // The value was 8, binary 1000. A digit's lowest bit belongs to its lowest field, so 8 enables
    // field 4 and leaves fields 1 to 3 off.
    EXPECT_TRUE(cc_record::field_enabled(fourth, 4));
    EXPECT_FALSE(cc_record::field_enabled(fourth, 1));
    // Without ENABLED FIELDS every field 1 to 2200 is enabled, bit 0 is not used.
    Arecord& second = nth(app->lstCCRecords, 2);
    EXPECT_FALSE(cc_record::field_enabled(second, 0));
    for (int n = 1; n <= 2200; ++n) {
        ASSERT_TRUE(cc_record::field_enabled(second, n)) << n;
    }
    // Bit 0 and the fields 1 to 2200 take 2201 bits, and the record has the next multiple of 8,
    // which is 2208.
    EXPECT_EQ(second.num_bits(), 2208);
}

TEST(ChiefComplaints, EnabledFieldsFromHexDigits) {
    struct Case {
        const char* digits;
        std::vector<int> enabled;  // among fields 1 to 12
    };
    // Digit k, counted from 0, covers the fields 4k + 1 to 4k + 4, lowest bit first. In "a5" the a
    // is 1010 and gives fields 2 and 4, and the 5 is 0101 and gives 5 and 7. G is no hex digit and
    // counts as 15, so it enables all four of its fields.
    const Case cases[] = {
        {"", {}},
        {"1", {1}},
        {"8", {4}},
        {"F0", {1, 2, 3, 4}},
        {"G", {1, 2, 3, 4}},
        {"a5", {2, 4, 5, 7}},
        {"00F", {9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        Arecord record;
        // The record needs its layout before fields can be set. Partitioning leaves the fields
        // off, which is why the empty value expects none enabled.
        cc_record::partition(record);
        cc_record::apply_enabled_fields(record, c.digits);
        // Three digits, the longest value in the table, cover 12 fields. Fields that a case does
        // not list must be off.
        for (int n = 1; n <= 12; ++n) {
            bool expected = std::find(c.enabled.begin(), c.enabled.end(), n) != c.enabled.end();
            EXPECT_EQ(cc_record::field_enabled(record, n), expected) << c.digits << " field " << n;
        }
    }
}

// Values of every length and mix of digits, written over bits already set: the bytes
// written at once give what the digits' bits one by one give, and bit 0 and the fields past
// the digits keep their values.
TEST(ChiefComplaints, EnabledFieldsSetExactlyTheirDigitsBits) {
    // Holds the hex digits in both cases, and also x, Z and a space, which are not hex digits and
    // so take the path that counts them as 15.
    const std::string characters = "0123456789abcdefABCDEFxZ ";
    unsigned seed = 12345;
    // A linear congruential generator with a fixed seed, so each run tests the same strings and a
    // failure can be repeated. The unsigned arithmetic wraps without harm, and the result comes
    // from the upper bits because the low bits of such a generator repeat after short periods.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // Odd and even lengths from none up to 551 digits, the longest value whose bits all fit in the
    // record.
    for (std::size_t length : {0u, 1u, 2u, 3u, 7u, 8u, 63u, 64u, 200u, 550u, 551u}) {
        // Starting from clear, set and mixed bits shows both a bit wrongly set and a bit wrongly
        // cleared.
        for (unsigned char before : {0x00, 0xFF, 0x5A}) {
            std::string digits;
            for (std::size_t k = 0; k < length; ++k) {
                digits += characters[next() % characters.size()];
            }
            Arecord record;
            cc_record::partition(record);
            for (int n = 0; n < record.num_bitwords(); ++n) {
                record.set_bitword(n, before);
            }
            // Copied after the fill and before the call under test, so both records start from the
            // same bits. The loop below then works out the expected result one bit at a time.
            Arecord expected = record;
            for (std::size_t k = 0; k < length; ++k) {
                unsigned value = hex_digit_value(static_cast<unsigned char>(digits[k]));
                // hex_digit_value() gives more than 15 for a character that is not a hex digit,
                // and the cap turns that into four set bits.
                value = value > 15 ? 15 : value;
                for (unsigned b = 0; b < 4; ++b) {
                    // The added 1 skips bit 0, which belongs to no field. For digit k = 2 and b =
                    // 3 the bit is 8 + 1 + 3 = 12.
                    expected.set_bit(static_cast<int>(4 * k + 1 + b), (value >> b) & 1u);
                }
            }
            cc_record::apply_enabled_fields(record, digits.c_str());
            for (int n = 0; n < record.num_bits(); ++n) {
                // Stops at the first differing bit, since one misplaced digit could otherwise fill
                // the output with messages.
                ASSERT_EQ(record.get_bit(n), expected.get_bit(n))
                    << "length " << length << " before " << int(before) << " bit " << n;
            }
        }
    }
}

TEST(ChiefComplaints, SecondEnabledFieldsRewritesOnlyItsOwnDigits) {
    TempDir dir;
    // FF enables fields 1 to 8, then the single digit 1 rewrites fields 1 to 4 and leaves just
    // field 1 of them on. Fields 5 to 8 keep what the second F gave them. Field 9 is off because a
    // complaint with an ENABLED FIELDS line does not get the default of all fields enabled.
    auto app = compile_text(dir, cc_template("BEGIN CCCAT = A\nBEGIN CC = a\n"
                                             "ENABLED FIELDS = FF\nENABLED FIELDS = 1\n"));
    Arecord& cc = *app->lstCCRecords.first();
    EXPECT_TRUE(cc_record::field_enabled(cc, 1));
    EXPECT_FALSE(cc_record::field_enabled(cc, 2));
    EXPECT_TRUE(cc_record::field_enabled(cc, 5));
    EXPECT_TRUE(cc_record::field_enabled(cc, 8));
    EXPECT_FALSE(cc_record::field_enabled(cc, 9));
}

TEST(ChiefComplaints, EnabledFieldsLimits) {
    Arecord record;
    cc_record::partition(record);
    // 551 digits reach field 2204, inside the record's 2208 bits; the 552nd reaches past it.
    cc_record::apply_enabled_fields(record, std::string(551, 'F').c_str());
    EXPECT_TRUE(cc_record::field_enabled(record, 2204));
    EXPECT_FALSE(cc_record::field_enabled(record, 2205));
    // Digit 552 covers bits 2205 to 2208, and the last bit is 2207. The 1024 digits further down
    // would run past the end as well, yet they get the message about the buffer, so the length is
    // checked before such a bit is reached.
    EXPECT_EQ(assertion_message(
                  [&] { cc_record::apply_enabled_fields(record, std::string(552, 'F').c_str()); }),
              "invalid bitnum");
    // Longer than any template line can be, so checked here.
    EXPECT_EQ(assertion_message(
                  [&] { cc_record::apply_enabled_fields(record, std::string(1024, '0').c_str()); }),
              "Input Buffer overflow");
}

TEST(ChiefComplaints, SixtyThreePerCategory) {
    TempDir dir;
    auto app = compile_text(
        dir, cc_template("BEGIN CCCAT = A\n" + ccs(63) + "BEGIN CCCAT = B\n" + ccs(1)));
    EXPECT_EQ(cc_category::num_ccs(*app->lstCCCategoryRecords.first()), 63);
    EXPECT_EQ(app->lstCCRecords.count(), 64);
    // The 64th complaint is refused both when another category follows and, in the next check,
    // when END CCDEFS ends the full one.
    EXPECT_EQ(
        compile_failure(cc_template("BEGIN CCCAT = A\n" + ccs(64) + "BEGIN CCCAT = B\n" + ccs(1))),
        "Too many ccs in category");
    EXPECT_EQ(compile_failure(cc_template("BEGIN CCCAT = A\n" + ccs(64))),
              "Too many ccs in category");
}

TEST(ChiefComplaints, Failures) {
    struct Case {
        std::string definitions;
        const char* message;
    };
    // An empty category has two messages: "No ccs in cc cat" when another BEGIN CCCAT follows it,
    // and "No ccs in category" when the definitions end while it is open. ENABLED FIELDS needs a
    // BEGIN CC before it, and an open category is not enough.
    const Case cases[] = {
        {"", "EOF outside cc category"},
        {"BEGIN CC = lost\nBEGIN CCCAT = A\n", "BEGIN CC outside cc category"},
        {"BEGIN CCCAT = A\nBEGIN CCCAT = B\nBEGIN CC = b\n", "No ccs in cc cat"},
        {"BEGIN CCCAT = A\nBEGIN CC = a\nBEGIN CCCAT = B\n", "No ccs in category"},
        {"BEGIN CCCAT = A\nENABLED FIELDS = 1\nBEGIN CC = a\n", "Enabled fields outside cc def"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compile_failure(cc_template(c.definitions)), c.message) << c.definitions;
    }
    // A 33rd category has no label string left in the header.
    std::string categories;
    // Each category gets one complaint, so that the check for empty categories does not stop the
    // compile before the 33rd label is stored.
    for (int i = 0; i < 33; ++i) {
        categories += "BEGIN CCCAT = c\nBEGIN CC = x\n";
    }
    EXPECT_EQ(compile_failure(cc_template(categories)), "Invalid string number");
}

TEST(ChiefComplaints, PassesStopAtEndCcdefs) {
    TempDir dir;
    // The added lines stand after END CCDEFS. The late category has no complaint and would fail
    // the compile if it were still read as a definition.
    auto app = compile_text(dir, cc_template("BEGIN CCCAT = A\nBEGIN CC = a\n") +
                                     "BEGIN CC = after the end\nBEGIN CCCAT = late\n");
    EXPECT_EQ(app->lstCCRecords.count(), 1);
    EXPECT_EQ(cc_header::num_categories(app->theCCHeaderRecord), 1);
}

}  // namespace
}  // namespace talvo
