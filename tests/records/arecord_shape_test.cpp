// Arecord shapes: the default header, partition's layout and refusals, clear, self_check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
using testing_support::scripted_box;
using testing_support::whole_block;
namespace hb = testing_support;

// The expected bytes are nineteen big-endian 16-bit fields, so a changed default or field order
// fails here before it can break stored images. The offsets can be followed by hand: 64 int16s
// take 128 bytes, putting the bit words at 0x0080; 512 of those put the string tables at 0x0280;
// three tables of 1024 two-byte entries put the string store at 0x1A80, and its 8192 bytes end at
// 0x3A80, or 14976.
TEST(ArecordShape, DefaultHeaderBytesAreTheStoredFormat) {
    Arecord rec;
    const std::vector<unsigned char> expected = {
        0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x02, 0x00, 0x04, 0x00, 0x20, 0x00, 0x00,
        0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x3A, 0xA6, 0x00, 0x00,
        0x00, 0x80, 0x02, 0x80, 0x0A, 0x80, 0x12, 0x80, 0x1A, 0x80, 0x3A, 0x80};
    std::vector<unsigned char> header(rec.image(), rec.image() + Arecord::kHeaderSize);
    EXPECT_EQ(header, expected);
    EXPECT_EQ(rec.total_size(), 15014u);
    EXPECT_EQ(rec.data_size(), 14976u);
    EXPECT_EQ(rec.m_total_size.get(), 15014u);
    // The object is the 38-byte header plus a 15104-byte data area, 128 bytes more than the
    // default shape uses, so sizeof is larger than total_size.
    EXPECT_EQ(sizeof(Arecord), 15142u);
}

// The first five values are the request passed to partition; the want_ values are what the record
// reports after rounding. The stores have no want_ value because their sizes are kept exactly as
// asked.
struct ShapeCase {
    std::uint32_t int16s, bits, strs, strstore, rawstore;
    std::uint16_t want_int16s, want_bitwords, want_strs;
    std::uint32_t want_data_size;
};
// GoogleTest finds this overload through the argument's namespace and prints the request when a
// case fails, instead of dumping the struct's bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.int16s << "/" << c.bits << "/" << c.strs << "/" << c.strstore << "/" << c.rawstore;
}

class ArecordPartition : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ArecordPartition, LaysOutChainedPartitions) {
    const ShapeCase& c = GetParam();
    Arecord rec;
    // A fresh record already has layout version 0, so a nonzero one is set first to make the reset
    // visible.
    rec.set_layout_version(2);
    rec.partition(c.int16s, c.bits, c.strs, c.strstore, c.rawstore);
    const unsigned char* image = rec.image();

    EXPECT_EQ(rec.num_int16s(), c.want_int16s);
    EXPECT_EQ(rec.num_bitwords(), c.want_bitwords);
    EXPECT_EQ(rec.num_bits(), 8 * c.want_bitwords);
    EXPECT_EQ(rec.num_strs(), c.want_strs);
    EXPECT_EQ(rec.strstore_size(), c.strstore);
    EXPECT_EQ(rec.strstore_used(), 0u);
    EXPECT_EQ(rec.strstore_free(), c.strstore);
    EXPECT_EQ(rec.rawstore_size(), c.rawstore);
    EXPECT_EQ(rec.rawstore_used(), 0u);
    EXPECT_EQ(rec.data_size(), c.want_data_size);
    EXPECT_EQ(be16(image, hb::kTotalSize), 38 + c.want_data_size);
    EXPECT_EQ(be16(image, hb::kArecVersion), 2u);
    EXPECT_EQ(be16(image, hb::kLayoutVersion), 0u) << "partition resets the layout version";

    // Each area starts where the one before it ends: two bytes per int16, one per bit word, then
    // three string tables of two bytes per entry. For the request 2/33/5/16/8 the bit words start
    // at 4, the tables at 12, 24 and 36, the string store at 48 and the raw store at 64, for 72
    // bytes in all.
    std::uint32_t bitwords_at = 2u * c.want_int16s;
    std::uint32_t locs_at = bitwords_at + c.want_bitwords;
    EXPECT_EQ(be16(image, hb::kInt16sOffset), 0u);
    EXPECT_EQ(be16(image, hb::kBitwordsOffset), bitwords_at);
    EXPECT_EQ(be16(image, hb::kStrLocsOffset), locs_at);
    EXPECT_EQ(be16(image, hb::kStrLensOffset), locs_at + 2u * c.want_strs);
    EXPECT_EQ(be16(image, hb::kStrAllocsOffset), locs_at + 4u * c.want_strs);
    EXPECT_EQ(be16(image, hb::kStrstoreOffset), locs_at + 6u * c.want_strs);
    EXPECT_EQ(be16(image, hb::kRawstoreOffset), locs_at + 6u * c.want_strs + c.strstore);
    EXPECT_EQ(Arecord::image_problem(image, rec.total_size()), nullptr);
}

// Int16 and string counts are raised to even numbers and bits to a multiple of 32, so 163 slots
// become 164 and 33 bits become 64, held in 8 bit words. The last bit count, 65504, is 65536 - 32;
// the next multiple of 32 would need a seventeenth bit.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ArecordPartition,
    ::testing::Values(
        // 164 slots, no bits, 36 strings: 328 + 216 + 2304.
        ShapeCase{163, 0, 36, 2304, 0, 164, 0, 36, 2848},
        ShapeCase{3, 32, 32, 2048, 0, 4, 4, 32, 2252},
        // Odd string count raised; bit count raised to a multiple of 32.
        ShapeCase{2, 33, 5, 16, 8, 2, 8, 6, 4 + 8 + 36 + 16 + 8},
        ShapeCase{0, 0, 0, 0, 0, 0, 0, 0, 0},
        // The whole data area, and the largest bit count that fits its 16-bit field.
        ShapeCase{7552, 0, 0, 0, 0, 7552, 0, 0, 15104},
        ShapeCase{0, 65504, 0, 0, 0, 0, 8188, 0, 8188}));

TEST(ArecordShape, PartitionEmptiesContentAndKeepsStoreBytes) {
    Arecord rec;
    rec.partition(4, 32, 4, 16, 8);
    // Slot 3 and bit 31 are the last of their areas, so clearing that stops short is noticed.
    rec.set_int16(3, 7);
    rec.set_bit(31, 1);
    rec.set_string(1, "kept");
    rec.put_raw(0, "raw", 3);
    // The same shape is laid over the old one, so each value would still be read from its old
    // offset if partition did not zero it.
    rec.partition(4, 32, 4, 16, 8);
    EXPECT_EQ(rec.get_int16(3), 0u);
    EXPECT_EQ(rec.get_bit(31), 0);
    EXPECT_EQ(rec.get_string_length(1), 0u);
    EXPECT_EQ(rec.num_strings_used(), 0);
    EXPECT_EQ(rec.strstore_used(), 0u);
    EXPECT_EQ(rec.rawstore_used(), 0u);
}

struct RefusedShape {
    const char* name;
    std::uint32_t int16s, bits, strs, strstore, rawstore;
    const char* message;
};
void PrintTo(const RefusedShape& c, std::ostream* os) {
    *os << c.name;
}

class ArecordRefusedPartition : public ::testing::TestWithParam<RefusedShape> {};

TEST_P(ArecordRefusedPartition, FailsBeforeChangingTheRecord) {
    const RefusedShape& c = GetParam();
    Arecord rec;
    rec.partition(4, 32, 4, 16, 8);
    rec.set_int16(0, 1234);
    rec.set_string(0, "still here");
    // The snapshot is taken after real content is stored, so a refusal that had already rewritten
    // the header or zeroed a table would show as a difference.
    std::vector<unsigned char> before = whole_block(rec);
    EXPECT_EQ(
        assertion_message([&] { rec.partition(c.int16s, c.bits, c.strs, c.strstore, c.rawstore); }),
        c.message);
    EXPECT_EQ(whole_block(rec), before);
}

// In 32-bit arithmetic these counts would pass as small: 0x80000000 doubled is 0, 0xFFFFFFFF
// raised to even is 0, 0x2AAAAAAB times 6 is 2, and 0xFFFFFFFC plus 4 is 0. The two plain overruns
// both come to 15108 bytes, the first multiple of 4 above the 15104 available; the default shape
// would still fit with 128 raw bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArecordRefusedPartition,
    ::testing::Values(
        RefusedShape{"StrstoreNotMultipleOf4", 4, 0, 4, 2, 0,
                     "Forbidden partition alignment, strstore"},
        RefusedShape{"StrstoreOdd", 4, 0, 4, 2047, 0, "Forbidden partition alignment, strstore"},
        RefusedShape{"RawstoreNotMultipleOf4", 4, 0, 4, 16, 6,
                     "Forbidden partition alignment, rawstore"},
        // The string store is checked before the raw store.
        RefusedShape{"BothStores", 4, 0, 4, 18, 6, "Forbidden partition alignment, strstore"},
        RefusedShape{"OneByteOverDataArea", 0, 0, 0, 15108, 0,
                     "Record shape exceeds the data area"},
        RefusedShape{"DefaultPlusRawStore", 64, 4096, 1024, 8192, 132,
                     "Record shape exceeds the data area"},
        RefusedShape{"BitCountBeyond16Bits", 0, 65536, 0, 0, 0,
                     "Record shape exceeds the data area"},
        // Counts near 2^32 must not wrap to a small shape.
        RefusedShape{"SlotCountWrapsWhenDoubled", 0x80000000u, 0, 0, 0, 0,
                     "Record shape exceeds the data area"},
        RefusedShape{"SlotCountWrapsWhenRaised", 0xFFFFFFFFu, 0, 0, 0, 0,
                     "Record shape exceeds the data area"},
        RefusedShape{"BitCountWrapsWhenRaised", 0, 0xFFFFFFF0u, 0, 0, 0,
                     "Record shape exceeds the data area"},
        RefusedShape{"StringCountWrapsWhenMultiplied", 0, 0, 0x2AAAAAABu, 0, 0,
                     "Record shape exceeds the data area"},
        RefusedShape{"StoresWrapWhenAdded", 0, 0, 0, 0xFFFFFFFCu, 4,
                     "Record shape exceeds the data area"}),
    testing_support::CaseName());

TEST(ArecordShape, ClearEmptiesContentAndKeepsShapeAndVersions) {
    Arecord rec;
    rec.partition(4, 64, 4, 32, 8);
    rec.set_layout_version(2);
    // A 32-bit value fills two int16 slots, so -1 sets every bit of slots 0 and 1.
    rec.set_int32(0, -1);
    rec.set_bitword(7, 0xFF);
    rec.set_string(3, "text");
    rec.put_raw(4, "abcd", 4);
    rec.clear();
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(rec.get_int16(n), 0u);
        // The tables are read directly because an empty string can still keep a location and an
        // allocation; clear must drop those as well as the length.
        EXPECT_EQ(testing_support::string_location(rec, n), 0u);
        EXPECT_EQ(testing_support::string_length(rec, n), 0u);
        EXPECT_EQ(testing_support::string_allocation(rec, n), 0u);
    }
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(rec.get_bitword(n), 0u);
    }
    EXPECT_EQ(rec.strstore_used(), 0u);
    EXPECT_EQ(rec.strstore_free(), 32u);
    EXPECT_EQ(rec.rawstore_used(), 0u);
    EXPECT_EQ(rec.num_int16s(), 4u);
    EXPECT_EQ(rec.num_bits(), 64u);
    // Unlike partition, which sets the layout version back to 0, clear leaves it alone.
    EXPECT_EQ(rec.layout_version(), 2u);
    EXPECT_EQ(rec.arec_version(), 2u);
    // Store bytes are not wiped.
    EXPECT_EQ(*rec.get_raw_pointer(4), 'a');
}

// A working record reused shape after shape becomes, byte for byte over the whole block, a
// record just made, when told how much of its data area it used.
TEST(ArecordShape, RenewMakesTheRecordANewOneByteForByte) {
    const Arecord fresh;
    Arecord rec;
    std::size_t used = 0;
    // The largest shape comes in the middle, so the final data size is not the amount to clear.
    // The three shapes take 400, 1168 and 176 bytes.
    for (std::uint32_t strstore : {256u, 1024u, 32u}) {
        rec.partition(32, 128, 8, strstore, 16);
        // The size is taken before compact shrinks the stores, and the maximum is kept over all
        // rounds. In the 1024-byte round the raw bytes land at 1164 to 1167, the very end of the
        // 1168 counted; a smaller count would let renew leave them behind.
        used = std::max<std::size_t>(used, rec.data_size());
        rec.set_layout_version(2);
        rec.set_int32(0, -1);
        rec.set_bitword(3, 0xA5);
        rec.set_string(1, "label");
        rec.set_string(7, "another label");
        rec.put_raw(12, "raw!", 4);
        rec.compact();
    }
    rec.renew(used);
    // The comparison runs over sizeof(Arecord), not total_size, so leftovers in the unused tail of
    // the data area count as differences too.
    EXPECT_EQ(std::vector<unsigned char>(rec.image(), rec.image() + sizeof(Arecord)),
              std::vector<unsigned char>(fresh.image(), fresh.image() + sizeof(Arecord)));
    // The default shape used whole: everything is cleared.
    rec.set_string(1000, "far out in the default shape");
    // String 1000 exists only because renew brought back the default shape with its 1024 strings.
    rec.renew(Arecord::kDataAreaSize);
    EXPECT_EQ(std::vector<unsigned char>(rec.image(), rec.image() + sizeof(Arecord)),
              std::vector<unsigned char>(fresh.image(), fresh.image() + sizeof(Arecord)));
}

TEST(ArecordShape, SelfCheckShowsTheLayoutInFourAlerts) {
    Arecord rec;
    rec.self_check();
    const auto& shown = scripted_box().shown;
    // ASSERT ends the test on a wrong count, since the lines below index the four entries.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "offset of m_arec_version = 0");
    EXPECT_EQ(shown[1].text, "offset of m_num_int16s = 4");
    EXPECT_EQ(shown[2].text, "offset of m_data_start = 38");
    EXPECT_EQ(shown[3].text, "sizeof Arecord = 15142");
    for (const auto& box : shown) {
        EXPECT_EQ(box.caption, "TALVO");
        EXPECT_EQ(box.style, MessageBoxStyle::ok_exclamation);
    }
}

}  // namespace
}  // namespace talvo
