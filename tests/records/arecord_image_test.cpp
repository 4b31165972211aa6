// Arecord images and whole-record copies: assign_image, image_problem, copy_from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "records/arecord.h"
#include "records/arecord_bytes.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::be16;
using testing_support::data_byte;
using testing_support::image_bytes;
using testing_support::put_be16;
using testing_support::whole_block;
namespace hb = testing_support;

// A compacted record with slots, bits, strings (one of them empty) and raw data, as it
// would be stored or sent.
Arecord stored_record() {
    Arecord rec;
    rec.partition(6, 64, 6, 64, 16);
    rec.set_layout_version(2);
    rec.set_int32(0, 931234567);
    rec.set_int16(5, -3);
    rec.set_bit(0, 1);
    rec.set_bit(45, 1);
    rec.set_string(0, "DOE JOHN");
    rec.set_string(2, "chest pain");
    // Set and then emptied, so the record also covers a string that once had text.
    rec.set_string(4, "gone");
    rec.set_string(4, "");
    rec.put_raw(0, "\x01\x02\x03\x04\x05", 5);
    // Shrinks the record to what it uses, which later tests depend on: the string store has no
    // spare bytes, so a small change to a count or location breaks a rule.
    rec.compact();
    return rec;
}

TEST(ArecordImage, CompactedImageRoundTrips) {
    Arecord src = stored_record();
    // Sized to total_size, so the vector has no spare bytes behind the image.
    std::vector<unsigned char> image = image_bytes(src);  // exactly total_size bytes
    ASSERT_EQ(Arecord::image_problem(image.data(), image.size()), nullptr);

    Arecord rec;
    // The receiving record still has its default shape; the image brings its own shape and
    // versions with it.
    rec.assign_image(image.data(), image.size());
    EXPECT_EQ(image_bytes(rec), image);
    EXPECT_EQ(rec.layout_version(), 2u);
    EXPECT_EQ(rec.get_int32(0), 931234567);
    EXPECT_EQ(static_cast<std::int16_t>(rec.get_int16(5)), -3);
    EXPECT_EQ(rec.get_bit(45), 1);
    EXPECT_EQ(rec.get_bit(44), 0);
    EXPECT_STREQ(rec.get_string(0), "DOE JOHN");
    EXPECT_STREQ(rec.get_string(2), "chest pain");
    EXPECT_STREQ(rec.get_string(4), "");
    EXPECT_EQ(rec.num_strings_used(), 3);
    EXPECT_EQ(rec.rawstore_used(), 5u);
    EXPECT_EQ(std::memcmp(rec.get_raw_pointer(0), "\x01\x02\x03\x04\x05", 5), 0);

    // A record read back can be changed in place and stored again.
    rec.set_string(2, "chest");
    Arecord again;
    again.assign_image(rec.image(), rec.total_size());
    EXPECT_STREQ(again.get_string(2), "chest");

    // More bytes available than the image needs is fine: only total_size bytes are taken.
    std::vector<unsigned char> padded(image);
    // Filled with 0xEE rather than zeros, so the padding cannot pass for empty record content.
    padded.resize(Arecord::kImageSize, 0xEE);
    EXPECT_EQ(Arecord::image_problem(padded.data(), padded.size()), nullptr);

    // An uncompacted default record is an image too.
    Arecord fresh;
    fresh.set_string(1023, "last");
    Arecord copy;
    // Far too small for string 1023, which shows that assign_image replaces the shape instead of
    // fitting the image into the old one.
    copy.partition(2, 0, 2, 4, 0);
    copy.assign_image(fresh.image(), fresh.total_size());
    EXPECT_EQ(copy.total_size(), 15014u);
    EXPECT_STREQ(copy.get_string(1023), "last");
}

TEST(ArecordImage, RawlessImageMayKeepItsRawOffsetPastTheStringStore) {
    // Raw space is asked for but nothing is put in it, so the compacted image has no raw bytes and
    // its raw offset points at nothing.
    Arecord rec;
    rec.partition(2, 0, 2, 16, 8);
    rec.set_string(0, "x");
    rec.compact();
    std::vector<unsigned char> image = image_bytes(rec);
    const std::uint16_t store_end =
        be16(image.data(), hb::kStrstoreOffset) + be16(image.data(), hb::kStrstoreSize);
    // From the end of the string store up to the largest 16-bit value, the offset is accepted as
    // long as there is no raw data.
    for (std::uint32_t raw_at : {store_end + 0u, store_end + 20u, 0xFFFFu}) {
        put_be16(image.data(), hb::kRawstoreOffset, raw_at);
        EXPECT_EQ(Arecord::image_problem(image.data(), image.size()), nullptr) << raw_at;
    }
    // One byte lower would place the raw store inside the string store, and that is refused even
    // for an empty one.
    put_be16(image.data(), hb::kRawstoreOffset, store_end - 1u);
    EXPECT_STREQ(Arecord::image_problem(image.data(), image.size()),
                 "partition offsets are not chained");
}

// One way to damage a good image, with the problem text it must produce. damage may change the
// bytes, the count of bytes handed over, or both.
struct BrokenImage {
    // Becomes part of the test's name through CaseName, so it must be unique and made of letters
    // and digits.
    const char* name;
    std::function<void(std::vector<unsigned char>&, std::size_t&)> damage;
    const char* problem;
};
// Lets googletest show the case by name in its messages instead of dumping the struct's bytes.
void PrintTo(const BrokenImage& c, std::ostream* os) {
    *os << c.name;
}

// Data-area image byte of string n's table entry.
std::size_t entry(const std::vector<unsigned char>& image, hb::HeaderByte table, int n) {
    // Table entries are two bytes wide, so string n's entry starts 2 * n bytes into its table.
    return data_byte(image.data(), table, 2 * n);
}

// Works modulo 65536, so a negative delta is fine as long as the field is at least that large.
void add16(std::vector<unsigned char>& image, std::size_t byte, int delta) {
    put_be16(image.data(), byte, static_cast<std::uint32_t>(be16(image.data(), byte) + delta));
}

const std::vector<BrokenImage>& broken_images() {
    using Image = std::vector<unsigned char>;
    // A local static is built on the first call, so the list is ready whenever ValuesIn asks for
    // it. Most cases break a single rule and keep the earlier ones intact, because image_problem
    // gives one text only. In LargerThanARecord the raw size alone equals the 15104 bytes that a
    // 15142-byte block has behind its 38-byte header, so the other partitions push the total over.
    static const std::vector<BrokenImage> cases = {
        {"ShorterThanHeader", [](Image&, std::size_t& n) { n = 37; },
         "shorter than a record header"},
        {"Empty", [](Image&, std::size_t& n) { n = 0; }, "shorter than a record header"},
        {"LargerThanARecord",
         [](Image& im, std::size_t&) { put_be16(im.data(), hb::kRawstoreSize, 15104); },
         "larger than a record"},
        {"TotalSizeMismatch", [](Image& im, std::size_t&) { add16(im, hb::kTotalSize, 1); },
         "total size disagrees with the header's counts"},
        {"CountsChangedWithoutTotal", [](Image& im, std::size_t&) { add16(im, hb::kNumInt16s, 2); },
         "total size disagrees with the header's counts"},
        {"FewerBytesThanTotal", [](Image&, std::size_t& n) { n -= 1; },
         "shorter than the size its header gives"},
        {"BitsMismatch", [](Image& im, std::size_t&) { add16(im, hb::kNumBits, 8); },
         "bit count disagrees with the bitword count"},
        {"Int16sNotAtZero", [](Image& im, std::size_t&) { add16(im, hb::kInt16sOffset, 2); },
         "partition offsets are not chained"},
        {"BitwordsMoved", [](Image& im, std::size_t&) { add16(im, hb::kBitwordsOffset, 4); },
         "partition offsets are not chained"},
        {"LengthsMoved", [](Image& im, std::size_t&) { add16(im, hb::kStrLensOffset, -2); },
         "partition offsets are not chained"},
        {"StoreMoved", [](Image& im, std::size_t&) { add16(im, hb::kStrstoreOffset, 2); },
         "partition offsets are not chained"},
        {"RawMoved", [](Image& im, std::size_t&) { add16(im, hb::kRawstoreOffset, 1); },
         "partition offsets are not chained"},
        {"StoreCountsDisagree", [](Image& im, std::size_t&) { add16(im, hb::kStrstoreFree, 1); },
         "string store counts disagree"},
        {"StoreUsedBeyondSize",
         [](Image& im, std::size_t&) {
             // After compaction used equals size and free is 0. Used becomes size + 4, and adding
             // 0xFFFC gives size + 65536, so a sum cut to 16 bits would seem right.
             add16(im, hb::kStrstoreUsed, 4);
             put_be16(im.data(), hb::kStrstoreFree, 0xFFFC);  // wraps to the size in 16 bits
         },
         "string store counts disagree"},
        {"StringBeyondUsedStore",
         [](Image& im, std::size_t&) { add16(im, entry(im, hb::kStrLocsOffset, 2), 1); },
         "a string lies outside the string store"},
        {"LengthNotBelowAllocation",
         [](Image& im, std::size_t&) { add16(im, entry(im, hb::kStrLensOffset, 0), 1); },
         "a string lies outside the string store"},
        {"AllocationBeyondUsedStore",
         [](Image& im, std::size_t&) { add16(im, entry(im, hb::kStrAllocsOffset, 2), 1); },
         "a string lies outside the string store"},
        {"MissingTerminator",
         [](Image& im, std::size_t&) {
             // String 0 ("DOE JOHN") ends at store byte 8.
             im[data_byte(im.data(), hb::kStrstoreOffset, 8)] = 'X';
         },
         "a string lies outside the string store"},
        {"RawUsedBeyondSize", [](Image& im, std::size_t&) { add16(im, hb::kRawstoreUsed, 1); },
         "raw store overflows"},
    };
    return cases;
}

class ArecordBrokenImage : public ::testing::TestWithParam<BrokenImage> {};

TEST_P(ArecordBrokenImage, IsRefusedAndLeavesTheRecordUnchanged) {
    const BrokenImage& c = GetParam();
    // A fresh image for each case, so damage does not carry over to the next one.
    std::vector<unsigned char> image = image_bytes(stored_record());
    // Starts as the full image; cases that cut the data short lower this number and leave the
    // bytes as they are.
    std::size_t available = image.size();
    c.damage(image, available);
    // Only the available bytes are handed over, so ASan sees any read beyond them.
    std::vector<unsigned char> exact(image.begin(),
                                     image.begin() + std::min(available, image.size()));
    EXPECT_STREQ(Arecord::image_problem(exact.data(), exact.size()), c.problem);

    // Holds content of its own, so a copy begun before the image was checked would show up in the
    // comparison of whole blocks.
    Arecord rec;
    rec.set_string(0, "untouched");
    std::vector<unsigned char> before = whole_block(rec);
    // assign_image reports the same text as image_problem, behind a fixed prefix.
    EXPECT_EQ(assertion_message([&] { rec.assign_image(exact.data(), exact.size()); }),
              std::string("Invalid record image: ") + c.problem);
    EXPECT_EQ(whole_block(rec), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArecordBrokenImage, ::testing::ValuesIn(broken_images()),
                         testing_support::CaseName());

TEST(ArecordImage, NullImageIsRefused) {
    // The size given is that of a full block, so it is the null pointer that must be caught,
    // before any header byte is read.
    EXPECT_STREQ(Arecord::image_problem(nullptr, 15142), "shorter than a record header");
}

TEST(ArecordImage, AssigningARecordItsOwnImageChangesNothing) {
    Arecord rec = stored_record();
    std::vector<unsigned char> before = image_bytes(rec);
    // Source and destination are the same memory here, so clearing the record before reading the
    // image would destroy both.
    rec.assign_image(rec.image(), rec.total_size());
    EXPECT_EQ(image_bytes(rec), before);
}

// Source shape for the copies: 4 slots, 64 bits, 6 strings, a 64-byte string store and an
// 8-byte raw store.
Arecord copy_source() {
    Arecord src;
    // The counts asked for are rounded up: 3 slots become 4, 40 bits become 64 and 5 strings
    // become 6. The setters below use slot 3, bit 63 and string 5, which exist only because of
    // this.
    src.partition(3, 40, 5, 64, 8);
    src.set_layout_version(7);
    src.set_int16(0, 11);
    src.set_int16(3, -2);
    // 0x81 sets bits 0 and 7, both ends of the first bitword.
    src.set_bitword(0, 0x81);
    src.set_bit(63, 1);
    src.set_string(0, "zero");
    src.set_string(1, "one");
    src.set_string(1, "uno");  // a place reused; string 2 stays empty
    src.set_string(3, "three");
    src.set_string(5, "five");
    // Six bytes in a store of eight, so used and size differ and a copy that mixes them up is
    // noticed.
    src.put_raw(0, "RAW123", 6);
    return src;
}

// Compares over the source's counts only, so the destination may be larger; what lies beyond them
// is up to the calling test. Both records need a raw store, since get_raw_pointer(0) fails without
// one.
void expect_copied(const Arecord& dest, const Arecord& src) {
    for (int n = 0; n < src.num_int16s(); ++n) {
        EXPECT_EQ(dest.get_int16(n), src.get_int16(n)) << "slot " << n;
    }
    for (int n = 0; n < src.num_bitwords(); ++n) {
        EXPECT_EQ(dest.get_bitword(n), src.get_bitword(n)) << "bitword " << n;
    }
    for (int n = 0; n < src.num_strs(); ++n) {
        EXPECT_STREQ(dest.get_string(n), src.get_string(n)) << "string " << n;
    }
    EXPECT_EQ(dest.rawstore_used(), src.rawstore_used());
    EXPECT_EQ(std::memcmp(dest.get_raw_pointer(0), src.get_raw_pointer(0), src.rawstore_used()), 0);
}

TEST(ArecordCopy, CopiesContentIntoALargerShape) {
    Arecord src = copy_source();
    Arecord dest;
    dest.partition(10, 128, 10, 256, 16);
    dest.set_layout_version(5);
    // This slot and the bit, string and raw bytes set next lie beyond what the source fills, so
    // they show whether the copy clears old content.
    dest.set_int16(9, 7);
    dest.set_bit(100, 1);
    dest.set_string(8, "old");
    dest.put_raw(12, "old!", 4);

    dest.copy_from(src);
    expect_copied(dest, src);
    // The destination keeps its shape and versions, and is otherwise empty.
    EXPECT_EQ(dest.num_int16s(), 10u);
    EXPECT_EQ(dest.num_bits(), 128u);
    EXPECT_EQ(dest.num_strs(), 10u);
    EXPECT_EQ(dest.strstore_size(), 256u);
    EXPECT_EQ(dest.rawstore_size(), 16u);
    // The source has layout version 7; the 5 set above has to survive the copy.
    EXPECT_EQ(dest.layout_version(), 5u);
    EXPECT_EQ(dest.arec_version(), 2u);
    EXPECT_EQ(dest.get_int16(9), 0u);
    EXPECT_EQ(dest.get_bit(100), 0);
    EXPECT_STREQ(dest.get_string(8), "");
    // Only strings 0, 1, 3 and 5 hold text, yet the count is six: the empty ones between them are
    // included, and the old string 8 no longer counts.
    EXPECT_EQ(dest.num_strings_used(), 6);
    // Strings are placed afresh; the empty one takes no space.
    EXPECT_EQ(dest.strstore_used(), 5u + 4 + 6 + 5);
    // The copied record must also satisfy the checks made on images, so that it can be stored as
    // it stands.
    EXPECT_EQ(Arecord::image_problem(dest.image(), dest.total_size()), nullptr);
}

TEST(ArecordCopy, CopiesFromACompactedRecordAndFromTheSameShape) {
    Arecord src = copy_source();
    // Compaction trims the source, while the destination below is given the original, roomier
    // shape.
    src.compact();
    Arecord same;
    same.partition(3, 40, 5, 64, 8);
    same.copy_from(src);
    expect_copied(same, src);
    EXPECT_EQ(same.strstore_size(), 64u);
    // "zero", "uno", "three" and "five" with their terminators take 5 + 4 + 6 + 5 = 20 bytes.
    EXPECT_EQ(same.strstore_free(), 64u - 20);
}

TEST(ArecordCopy, CopyingARecordOntoItselfKeepsItsContent) {
    Arecord rec = copy_source();
    std::vector<unsigned char> before = image_bytes(rec);
    // A copy clears what the destination held, as the larger-shape test shows, so here it must not
    // wipe the source before reading it.
    rec.copy_from(rec);
    EXPECT_EQ(image_bytes(rec), before);
}

// A destination's shape in the order partition takes its arguments, and the message the copy must
// fail with.
struct SmallerDest {
    const char* name;
    std::uint32_t int16s, bits, strs, strstore, rawstore;
    const char* message;
};
void PrintTo(const SmallerDest& c, std::ostream* os) {
    *os << c.name;
}

class ArecordCopyRefused : public ::testing::TestWithParam<SmallerDest> {};

TEST_P(ArecordCopyRefused, CapacityChecksComeBeforeAnyChange) {
    const SmallerDest& c = GetParam();
    Arecord src = copy_source();
    Arecord dest;
    dest.partition(c.int16s, c.bits, c.strs, c.strstore, c.rawstore);
    // A recognisable value, so that a destination cleared before the checks would differ from the
    // saved block.
    dest.set_int16(0, 99);
    std::vector<unsigned char> before = whole_block(dest);
    EXPECT_EQ(assertion_message([&] { dest.copy_from(src); }), c.message);
    EXPECT_EQ(whole_block(dest), before);
}

// The first four cases lower one capacity each and match the source's shape in the rest, so just
// one check can fail. The last two lower several at once, and the message shows which check comes
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArecordCopyRefused,
    ::testing::Values(
        SmallerDest{"FewerSlots", 2, 64, 6, 64, 8, "Src has smaller int capacity"},
        SmallerDest{"FewerBits", 4, 32, 6, 64, 8, "Src has smaller bit capacity"},
        SmallerDest{"FewerStrings", 4, 64, 4, 64, 8, "Src has smaller string capacity"},
        SmallerDest{"SmallerRawStore", 4, 64, 6, 64, 4, "Src has smaller raw capacity"},
        // Checked in order: slots before bits before strings before raw.
        SmallerDest{"EverythingSmaller", 2, 32, 4, 64, 4, "Src has smaller int capacity"},
        SmallerDest{"BitsAndRaw", 4, 32, 6, 64, 4, "Src has smaller bit capacity"}),
    testing_support::CaseName());

// Unlike the capacities above, string space runs out in the middle of the copy, so the destination
// is already changed when the call fails.
TEST(ArecordCopy, DestinationStringStoreTooSmall) {
    Arecord src = copy_source();
    Arecord dest;
    // Same shape as the source except for 12 bytes of string store: "zero" and "uno" take 5 + 4 =
    // 9, and "three" needs 6 where 3 are left.
    dest.partition(4, 64, 6, 12, 8);
    EXPECT_EQ(assertion_message([&] { dest.copy_from(src); }), "Record out of string space");
    // The strings placed before the failure are whole.
    EXPECT_STREQ(dest.get_string(0), "zero");
    EXPECT_STREQ(dest.get_string(1), "uno");
}

}  // namespace
}  // namespace talvo
