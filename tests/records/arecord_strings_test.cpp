// Arecord strings: placement, reuse, repacking, bounds, compaction and the trace dump.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "records/arecord.h"
#include "records/arecord_bytes.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::be16;
using testing_support::data_byte;
using testing_support::image_bytes;
using testing_support::put_be16;
using testing_support::read_file;
using testing_support::string_allocation;
using testing_support::string_length;
using testing_support::string_location;
using testing_support::TempDir;
using testing_support::whole_block;
namespace hb = testing_support;

// The bytes of the string store at a location, as stored.
std::string store_text(const Arecord& rec, std::size_t location, std::size_t count) {
    const unsigned char* at = rec.image() + data_byte(rec.image(), hb::kStrstoreOffset, location);
    return std::string(reinterpret_cast<const char*>(at), count);
}

struct Place {
    unsigned location, length, allocation;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << "{loc " << p.location << ", len " << p.length << ", alloc " << p.allocation
               << "}";
}
Place place_of(const Arecord& rec, int n) {
    return {string_location(rec, n), string_length(rec, n), string_allocation(rec, n)};
}

TEST(ArecordStrings, PlacementReuseAndRepack) {
    Arecord rec;
    rec.set_string(3, "abc");
    EXPECT_EQ(place_of(rec, 3), (Place{0, 3, 4}));
    EXPECT_EQ(store_text(rec, 0, 4), std::string("abc\0", 4));
    EXPECT_EQ(rec.strstore_used(), 4u);
    EXPECT_EQ(rec.strstore_free(), 8188u);

    rec.set_string(3, "xy");  // fits the old place
    EXPECT_EQ(place_of(rec, 3), (Place{0, 2, 4}));
    EXPECT_EQ(rec.strstore_used(), 4u);
    EXPECT_STREQ(rec.get_string(3), "xy");

    rec.set_string(3, "wxyz");  // needs 5 bytes: a new place, the first 4 abandoned
    EXPECT_EQ(place_of(rec, 3), (Place{4, 4, 5}));
    EXPECT_EQ(store_text(rec, 4, 5), std::string("wxyz\0", 5));
    EXPECT_EQ(rec.strstore_used(), 9u);
    EXPECT_EQ(rec.strstore_free(), 8183u);

    rec.repack_strings();
    EXPECT_EQ(place_of(rec, 3), (Place{0, 4, 5}));
    EXPECT_EQ(store_text(rec, 0, 5), std::string("wxyz\0", 5));
    EXPECT_EQ(rec.strstore_used(), 5u);
    EXPECT_EQ(rec.strstore_free(), 8187u);
    EXPECT_STREQ(rec.get_string(3), "wxyz");
    EXPECT_EQ(Arecord::image_problem(rec.image(), rec.total_size()), nullptr);
}

TEST(ArecordStrings, RepackPutsStringsInNumberOrder) {
    Arecord rec;
    rec.partition(2, 0, 6, 64, 0);
    rec.set_string(4, "four");
    rec.set_string(1, "one");
    rec.set_string(2, "gone");
    rec.set_string(2, "");
    rec.set_string(0, "zero");
    rec.repack_strings();
    EXPECT_EQ(place_of(rec, 0), (Place{0, 4, 5}));
    EXPECT_EQ(place_of(rec, 1), (Place{5, 3, 4}));
    EXPECT_EQ(place_of(rec, 4), (Place{9, 4, 5}));
    EXPECT_EQ(string_allocation(rec, 2), 0u);
    EXPECT_EQ(store_text(rec, 0, 14), std::string("zero\0one\0four\0", 14));
    EXPECT_EQ(rec.strstore_used(), 14u);
    EXPECT_EQ(rec.strstore_free(), 50u);
}

TEST(ArecordStrings, EmptyAndNullKeepThePlaceUntilARepack) {
    Arecord rec;
    rec.set_string(1, "xy");
    rec.set_string(3, "abc");
    EXPECT_EQ(place_of(rec, 3), (Place{3, 3, 4}));

    rec.set_string(3, "");
    EXPECT_EQ(place_of(rec, 3), (Place{3, 0, 4}));
    EXPECT_STREQ(rec.get_string(3), "");
    rec.set_string(3, "ab");  // the kept place is used again
    EXPECT_EQ(place_of(rec, 3), (Place{3, 2, 4}));
    EXPECT_EQ(rec.set_string(3, nullptr), 0);
    EXPECT_EQ(place_of(rec, 3), (Place{3, 0, 4}));
    EXPECT_EQ(rec.strstore_used(), 7u);

    rec.repack_strings();
    EXPECT_EQ(place_of(rec, 3), (Place{3, 0, 0}));
    EXPECT_EQ(place_of(rec, 1), (Place{0, 2, 3}));
    EXPECT_EQ(rec.strstore_used(), 3u);
}

TEST(ArecordStrings, NumStringsUsedCountsToTheHighestNonEmpty) {
    Arecord rec;
    EXPECT_EQ(rec.num_strings_used(), 0);
    rec.set_string(7, "only");
    EXPECT_EQ(rec.num_strings_used(), 8);
    rec.set_string(0, "first");
    EXPECT_EQ(rec.num_strings_used(), 8);
    rec.set_string(7, "");
    EXPECT_EQ(rec.num_strings_used(), 1);
    rec.set_string(1023, "last");
    EXPECT_EQ(rec.num_strings_used(), 1024);
}

TEST(ArecordStrings, RepackMakesRoomForANewPlace) {
    Arecord rec;
    rec.partition(2, 0, 4, 8, 0);
    rec.set_string(0, "abc");
    rec.set_string(1, "def");
    EXPECT_EQ(rec.strstore_free(), 0u);
    rec.set_string(0, "");
    rec.set_string(2, "gh");  // needs 3: only a repack frees string 0's bytes
    EXPECT_EQ(place_of(rec, 1), (Place{0, 3, 4}));
    EXPECT_EQ(place_of(rec, 2), (Place{4, 2, 3}));
    EXPECT_STREQ(rec.get_string(1), "def");
    EXPECT_STREQ(rec.get_string(2), "gh");
    EXPECT_EQ(rec.strstore_free(), 1u);
}

TEST(ArecordStrings, OutOfStringSpaceLeavesTheStringsReadable) {
    Arecord rec;
    rec.partition(2, 0, 4, 8, 0);
    rec.set_string(0, "abcdefg");
    EXPECT_EQ(assertion_message([&] { rec.set_string(1, "x"); }), "Record out of string space");
    EXPECT_EQ(assertion_message([&] { rec.set_string(0, "abcdefgh"); }),
              "Record out of string space");
    EXPECT_STREQ(rec.get_string(0), "abcdefg");
    EXPECT_EQ(rec.get_string_length(1), 0u);
    EXPECT_EQ(rec.strstore_used(), 8u);

    Arecord no_store;
    no_store.partition(2, 0, 2, 0, 0);
    EXPECT_EQ(assertion_message([&] { no_store.set_string(0, "x"); }),
              "Record out of string space");
    no_store.set_string(0, "");  // an empty string takes no space
}

TEST(ArecordStrings, NumbersOutsideTheStringsFail) {
    Arecord rec;
    rec.partition(2, 0, 4, 16, 0);
    char buf[8];
    for (std::int32_t bad : {-1, 4, INT_MIN, INT_MAX}) {
        const std::vector<std::function<void()>> calls = {
            [&] { rec.set_string(bad, "x"); },   [&] { rec.set_string(bad, ""); },
            [&] { rec.get_string(bad); },        [&] { rec.get_chars(bad, buf, sizeof buf); },
            [&] { rec.get_string_length(bad); },
        };
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(assertion_message(calls[i]), "Invalid string number")
                << "number " << bad << ", call " << i;
        }
    }
}

TEST(ArecordStrings, GetCharsNeedsRoomForTheTerminator) {
    Arecord rec;
    rec.set_string(5, "0123456789");
    std::vector<char> ten(10, 'z');
    EXPECT_EQ(assertion_message([&] { rec.get_chars(5, ten.data(), ten.size()); }),
              "Arecord get_chars, not enough space in destination");
    EXPECT_EQ(ten, std::vector<char>(10, 'z'));
    std::vector<char> eleven(11, 'z');
    EXPECT_EQ(rec.get_chars(5, eleven.data(), eleven.size()), 10);
    EXPECT_STREQ(eleven.data(), "0123456789");

    char one = 'z';
    EXPECT_EQ(rec.get_chars(6, &one, 1), 0);
    EXPECT_EQ(one, '\0');
}

// A text handed to set_string that is a view into the same record must arrive whole, even
// when the call repacks the store or reuses an overlapping place.
TEST(ArecordStrings, TextFromTheSameRecordSurvivesRepackAndOverlap) {
    Arecord rec;
    rec.partition(2, 0, 4, 16, 0);
    rec.set_string(0, "abcdefg");
    rec.set_string(1, "wxyz");
    rec.set_string(0, "");
    ASSERT_EQ(rec.strstore_free(), 3u);
    rec.set_string(2, rec.get_string(1));  // needs 5: repacks first
    EXPECT_STREQ(rec.get_string(1), "wxyz");
    EXPECT_STREQ(rec.get_string(2), "wxyz");
    EXPECT_EQ(place_of(rec, 2), (Place{5, 4, 5}));

    rec.set_string(1, rec.get_string(1) + 1);  // its own tail, into its own place
    EXPECT_STREQ(rec.get_string(1), "xyz");
    EXPECT_EQ(place_of(rec, 1), (Place{0, 3, 5}));
}

// A place left in the tables of a stored image beyond the used store is not reused: writing
// there would put the text where the next new string goes.
TEST(ArecordStrings, StalePlaceBeyondTheUsedStoreIsNotReused) {
    Arecord src;
    src.partition(2, 0, 4, 64, 0);
    src.set_string(0, "abc");
    std::vector<unsigned char> image = image_bytes(src);
    // String 2 is empty but its tables keep bytes 4 to 13, beyond the 4 bytes in use.
    put_be16(image.data(), data_byte(image.data(), hb::kStrLocsOffset, 2 * 2), 4);
    put_be16(image.data(), data_byte(image.data(), hb::kStrAllocsOffset, 2 * 2), 10);
    Arecord rec;
    rec.assign_image(image.data(), image.size());

    rec.set_string(2, "hi");
    EXPECT_EQ(place_of(rec, 2), (Place{4, 2, 3}));
    rec.set_string(3, "next");
    EXPECT_EQ(place_of(rec, 3), (Place{7, 4, 5}));
    EXPECT_STREQ(rec.get_string(2), "hi");
    EXPECT_STREQ(rec.get_string(3), "next");
}

// Overlapping strings of a damaged image would pack into more than the store: the repack
// is refused before anything moves, so no string is left pointing at another's bytes.
TEST(ArecordStrings, RepackRefusesOverlappingStringsWithoutMovingThem) {
    Arecord src;
    src.partition(2, 0, 4, 16, 0);
    src.set_string(0, "abc");      // bytes 0 to 3
    src.set_string(1, "defghij");  // bytes 4 to 11
    src.set_string(0, "");
    std::vector<unsigned char> image = image_bytes(src);
    // Strings 2 and 3 share string 1's place: valid tables, but 24 bytes to pack into 16.
    for (int n = 2; n < 4; ++n) {
        put_be16(image.data(), data_byte(image.data(), hb::kStrLocsOffset, 2 * n), 4);
        put_be16(image.data(), data_byte(image.data(), hb::kStrLensOffset, 2 * n), 7);
        put_be16(image.data(), data_byte(image.data(), hb::kStrAllocsOffset, 2 * n), 8);
    }
    Arecord rec;
    rec.assign_image(image.data(), image.size());
    std::vector<unsigned char> before = whole_block(rec);
    EXPECT_EQ(assertion_message([&] { rec.repack_strings(); }), "string repack failure");
    EXPECT_EQ(assertion_message([&] { rec.compact(); }), "string repack failure");
    EXPECT_EQ(whole_block(rec), before);
    for (int n = 1; n < 4; ++n) {
        EXPECT_STREQ(rec.get_string(n), "defghij") << n;
    }

    // Strings 1 and 2 alone pack into 16 bytes, all of the store: less free space than the 4
    // bytes before, which is refused too, still before anything moves.
    put_be16(image.data(), data_byte(image.data(), hb::kStrLensOffset, 2 * 3), 0);
    Arecord full;
    full.assign_image(image.data(), image.size());
    before = whole_block(full);
    EXPECT_EQ(assertion_message([&] { full.repack_strings(); }), "string repack failure");
    EXPECT_EQ(whole_block(full), before);
}

// After a write into one of two overlapping places has overwritten the other string's
// terminator, a repack still ends every packed string with one.
TEST(ArecordStrings, RepackTerminatesStringsWhoseTerminatorWasOverwritten) {
    Arecord src;
    src.partition(2, 0, 4, 12, 0);
    src.set_string(0, "ab");   // bytes 0 to 2
    src.set_string(1, "cde");  // bytes 3 to 6
    src.set_string(2, "xyz");  // bytes 7 to 10
    std::vector<unsigned char> image = image_bytes(src);
    // String 0 claims bytes 0 to 10, so strings 1 and 2 lie inside its place.
    put_be16(image.data(), data_byte(image.data(), hb::kStrAllocsOffset, 0), 11);
    Arecord rec;
    rec.assign_image(image.data(), image.size());
    rec.set_string(0, "ABCDEFGHIJ");  // reuses its place: string 1's NUL becomes 'G'
    rec.set_string(0, "");
    rec.repack_strings();
    EXPECT_EQ(place_of(rec, 1), (Place{0, 3, 4}));
    EXPECT_EQ(place_of(rec, 2), (Place{4, 3, 4}));
    EXPECT_STREQ(rec.get_string(1), "DEF");
    EXPECT_STREQ(rec.get_string(2), "HIJ");
    EXPECT_EQ(Arecord::image_problem(rec.image(), rec.total_size()), nullptr);
}

TEST(ArecordCompact, ShrinksStoresAndMovesRawData) {
    Arecord rec;
    rec.partition(2, 32, 4, 64, 16);
    rec.set_string(0, "abc");
    rec.set_string(1, "de");
    rec.set_string(0, "abcdef");  // abandons 4 bytes
    rec.put_raw(0, "RAWDATA!", 8);
    const unsigned store_at = be16(rec.image(), hb::kStrstoreOffset);

    rec.compact();
    EXPECT_EQ(rec.strstore_size(), 10u);
    EXPECT_EQ(rec.strstore_used(), 10u);
    EXPECT_EQ(rec.strstore_free(), 0u);
    EXPECT_EQ(rec.rawstore_size(), 8u);
    EXPECT_EQ(rec.rawstore_used(), 8u);
    EXPECT_EQ(be16(rec.image(), hb::kStrstoreOffset), store_at);
    EXPECT_EQ(be16(rec.image(), hb::kRawstoreOffset), store_at + 10);
    EXPECT_EQ(rec.total_size(), 38u + 4 + 4 + 24 + 10 + 8);
    EXPECT_EQ(be16(rec.image(), hb::kTotalSize), rec.total_size());
    const unsigned char* raw = rec.image() + data_byte(rec.image(), hb::kRawstoreOffset);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 8), "RAWDATA!");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.get_raw_pointer(0)), 8), "RAWDATA!");
    EXPECT_EQ(place_of(rec, 0), (Place{0, 6, 7}));
    EXPECT_EQ(place_of(rec, 1), (Place{7, 2, 3}));
    EXPECT_EQ(Arecord::image_problem(rec.image(), rec.total_size()), nullptr);

    EXPECT_EQ(assertion_message([&] { rec.set_string(2, "x"); }), "Record out of string space");
    EXPECT_EQ(assertion_message([&] { rec.set_string(1, "xyz"); }), "Record out of string space");
    rec.set_string(0, "short");  // fits its own place
    EXPECT_STREQ(rec.get_string(0), "short");
    EXPECT_STREQ(rec.get_string(1), "de");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.get_raw_pointer(0)), 8), "RAWDATA!");
    EXPECT_EQ(assertion_message([&] { rec.put_raw(8, "x", 1); }), "raw data overflow");
}

TEST(ArecordCompact, RecordWithoutRawDataKeepsItsRawOffset) {
    Arecord rec;
    rec.partition(2, 0, 4, 64, 16);
    rec.set_string(0, "abc");
    const unsigned raw_at = be16(rec.image(), hb::kRawstoreOffset);
    rec.compact();
    EXPECT_EQ(rec.rawstore_size(), 0u);
    EXPECT_EQ(be16(rec.image(), hb::kRawstoreOffset), raw_at);
    EXPECT_EQ(rec.strstore_size(), 4u);
    EXPECT_EQ(rec.total_size(), 38u + 4 + 24 + 4);
    EXPECT_EQ(Arecord::image_problem(rec.image(), rec.total_size()), nullptr);
    EXPECT_EQ(assertion_message([&] { rec.get_raw_pointer(0); }),
              "get rawdata pointer out of bounds");

    // Compacting again changes nothing.
    std::vector<unsigned char> once = image_bytes(rec);
    rec.compact();
    EXPECT_EQ(image_bytes(rec), once);
}

TEST(ArecordCompact, EmptyRecordCompactsToItsTables) {
    Arecord rec;
    rec.compact();
    EXPECT_EQ(rec.strstore_size(), 0u);
    EXPECT_EQ(rec.total_size(), 38u + 128 + 512 + 6144);
    EXPECT_EQ(Arecord::image_problem(rec.image(), rec.total_size()), nullptr);
    EXPECT_EQ(assertion_message([&] { rec.set_string(0, "x"); }), "Record out of string space");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(ArecordTrace, DumpStringsWritesOneLinePerSlot) {
    TempDir dir;
    trace_start(dir.file("trace.txt").c_str());
    Arecord rec;
    rec.partition(2, 0, 4, 16, 0);
    rec.set_string(1, "hello");
    rec.set_string(3, "ab");
    rec.dump_strings();
    EXPECT_EQ(read_file(dir.file("trace.txt")),
              "str #0, loc 0 =\n"
              "str #1, loc 0 =hello\n"
              "str #2, loc 0 =\n"
              "str #3, loc 6 =ab\n");
}

TEST(ArecordTrace, DumpStringsShowsLocationsSignedAndKeepsLongLinesApart) {
    Arecord src;
    src.partition(2, 0, 4, 400, 0);
    src.set_string(0, std::string(300, 'x').c_str());
    src.set_string(1, "after");
    std::vector<unsigned char> image = image_bytes(src);
    // An empty string's location is never checked; it is shown as a signed value.
    put_be16(image.data(), data_byte(image.data(), hb::kStrLocsOffset, 2 * 2), 0xFFFF);
    Arecord rec;
    rec.assign_image(image.data(), image.size());

    TempDir dir;
    trace_start(dir.file("trace.txt").c_str());
    rec.dump_strings();
    std::vector<std::string> lines = lines_of(read_file(dir.file("trace.txt")));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("str #0, loc 0 =xxxx", 0), 0u);
    EXPECT_EQ(lines[0].size(), 254u);  // cut to fit the trace buffer with its newline
    EXPECT_EQ(lines[1], "str #1, loc 301 =after");
    EXPECT_EQ(lines[2], "str #2, loc -1 =");
    EXPECT_EQ(lines[3], "str #3, loc 0 =");
}

}  // namespace
}  // namespace talvo
