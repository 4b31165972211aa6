// Arecord slots, bits and the raw store: byte order in the image, numbering and bounds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "records/arecord.h"
#include "records/arecord_bytes.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::data_byte;
using testing_support::whole_block;
namespace hb = testing_support;

// Checks how a record's slots, bits and raw bytes are laid out and where their bounds lie. The
// layout tests write through a setter and look at the image bytes, found through the header's
// partition offsets, so a setter and getter sharing the same wrong byte order would still be
// caught. The bounds tests shape a small record with partition, use numbers just past its ends as
// well as extreme ones, and expect a particular assertion message. The raw-store tests also
// compare the whole block before and after refused writes.
TEST(ArecordSlots, Int32StandsLowHalfFirstEachHalfBigEndian) {
    Arecord rec;
    rec.set_int32(1, 16909060);  // 0x01020304
    const unsigned char* slot1 = rec.image() + data_byte(rec.image(), hb::kInt16sOffset, 2);
    EXPECT_EQ(std::vector<unsigned char>(slot1, slot1 + 4),
              (std::vector<unsigned char>{0x03, 0x04, 0x01, 0x02}));
    EXPECT_EQ(rec.get_int32(1), 16909060);
    EXPECT_EQ(rec.get_int16(1), 0x0304u);
    EXPECT_EQ(rec.get_int16(2), 0x0102u);
    EXPECT_EQ(rec.get_int16(0), 0u);
    EXPECT_EQ(rec.get_int16(3), 0u);

    // -2 is 0xFFFFFFFE, so slot 10 takes 0xFFFE and slot 11 takes 0xFFFF.
    rec.set_int32(10, -2);
    EXPECT_EQ(rec.get_int32(10), -2);
    EXPECT_EQ(rec.get_int16(10), 0xFFFEu);
    EXPECT_EQ(rec.get_int16(11), 0xFFFFu);
}

TEST(ArecordSlots, Int16KeepsTheLow16BitsBigEndian) {
    Arecord rec;
    // One bit too wide for a slot: 0x12345 loses its top digit and 0x2345 is stored.
    rec.set_int16(63, 0x12345);
    const unsigned char* slot = rec.image() + data_byte(rec.image(), hb::kInt16sOffset, 2 * 63);
    EXPECT_EQ(slot[0], 0x23);
    EXPECT_EQ(slot[1], 0x45);
    EXPECT_EQ(rec.get_int16(63), 0x2345u);
    rec.set_int16(0, -1);
    // The getter returns the slot unsigned (0xFFFF here), so a caller wanting a signed value has
    // to cast it to 16 bits.
    EXPECT_EQ(static_cast<std::int16_t>(rec.get_int16(0)), -1);
}

TEST(ArecordSlots, NumbersOutsideTheSlotsFail) {
    Arecord rec;
    // Four slots, numbered 0 to 3. An int32 takes slots n and n + 1, so 3 is too high for one, and
    // with INT_MAX the sum n + 1 would overflow an int.
    rec.partition(4, 0, 0, 0, 0);
    const std::vector<std::function<void()>> calls = {
        [&] { rec.set_int16(-1, 0); },   [&] { rec.set_int16(4, 0); },
        [&] { rec.get_int16(-1); },      [&] { rec.get_int16(4); },
        [&] { rec.set_int32(3, 1); },  // high half in slot 4
        [&] { rec.get_int32(3); },       [&] { rec.get_int32(-1); },
        [&] { rec.get_int32(INT_MAX); }, [&] { rec.set_int32(INT_MAX, 1); },
        [&] { rec.get_int16(INT_MIN); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(assertion_message(calls[i]), "Invalid int16 number") << "call " << i;
    }
    Arecord empty;
    empty.partition(0, 0, 0, 0, 0);
    EXPECT_EQ(assertion_message([&] { empty.get_int16(0); }), "Invalid int16 number");
}

TEST(ArecordBits, BitNIsMaskOfBitwordNDiv8) {
    Arecord rec;
    rec.partition(2, 64, 0, 0, 0);
    const std::size_t words = data_byte(rec.image(), hb::kBitwordsOffset);
    // Bit 9 lies in bitword 9 / 8 = 1 under the mask 1 << (9 % 8) = 0x02.
    rec.set_bit(9, 1);
    EXPECT_EQ(rec.image()[words + 1], 0x02);
    EXPECT_EQ(rec.get_bitword(1), 0x02);
    EXPECT_EQ(rec.get_bit(9), 1);
    EXPECT_EQ(rec.get_bit(8), 0);
    EXPECT_EQ(rec.get_bit(1), 0);

    rec.set_bit(0, 5);  // any non-zero value sets
    rec.set_bit(63, 1);
    EXPECT_EQ(rec.image()[words + 0], 0x01);
    // Bit 63 is the last one: bitword 7, mask 0x80.
    EXPECT_EQ(rec.image()[words + 7], 0x80);

    rec.set_bitword(1, 0xFF);
    rec.set_bit(9, 0);
    // 0xFF without the mask 0x02 is 0xFD.
    EXPECT_EQ(rec.get_bitword(1), 0xFD) << "clearing a bit leaves its neighbours";
    EXPECT_EQ(rec.get_bit(8), 1);
    EXPECT_EQ(rec.get_bit(10), 1);
    // Slots before the bit partition are untouched.
    EXPECT_EQ(rec.get_int16(0), 0u);
    EXPECT_EQ(rec.get_int16(1), 0u);
}

TEST(ArecordBits, NumbersOutsideTheBitsFail) {
    Arecord rec;
    rec.partition(2, 64, 0, 0, 0);
    for (std::int32_t bad : {-1, 64, INT_MIN, INT_MAX}) {
        EXPECT_EQ(assertion_message([&] { rec.get_bit(bad); }), "invalid bitnum") << bad;
        EXPECT_EQ(assertion_message([&] { rec.set_bit(bad, 1); }), "invalid bitnum") << bad;
    }
    // 64 bits make eight bitwords, 0 to 7, so 8 is the first number refused.
    for (std::int32_t bad : {-1, 8, INT_MAX}) {
        EXPECT_EQ(assertion_message([&] { rec.get_bitword(bad); }), "bitword # out of bounds");
        EXPECT_EQ(assertion_message([&] { rec.set_bitword(bad, 1); }), "bitword # out of bounds");
    }
    Arecord no_bits;
    no_bits.partition(2, 0, 2, 4, 0);
    EXPECT_EQ(assertion_message([&] { no_bits.get_bit(0); }), "invalid bitnum");
    EXPECT_EQ(assertion_message([&] { no_bits.get_bitword(0); }), "bitword # out of bounds");

    // A bit count larger than the bit partition (a damaged header) is caught by the second
    // check.
    rec.m_num_bits.set(72);
    // With 72 in the header, bits 64 and 71 pass the bit-number check, but both fall in bitword 8
    // and the partition ends at 7.
    EXPECT_EQ(assertion_message([&] { rec.get_bit(64); }), "bitword out of bounds");
    EXPECT_EQ(assertion_message([&] { rec.set_bit(71, 1); }), "bitword out of bounds");
}

TEST(ArecordRaw, PutRawRaisesTheHighWaterMarkOnly) {
    Arecord rec;
    rec.partition(2, 0, 2, 4, 8);
    rec.put_raw(0, "abcd", 4);
    EXPECT_EQ(rec.rawstore_used(), 4u);
    // This write ends at 2 + 2 = 4, no higher than the mark, so it replaces "cd" and leaves the
    // used count alone.
    rec.put_raw(2, "xy", 2);
    EXPECT_EQ(rec.rawstore_used(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.get_raw_pointer(0)), 4), "abxy");
    // Ends at 4 + 4 = 8, exactly the size of the store, which is still allowed.
    rec.put_raw(4, "1234", 4);
    EXPECT_EQ(rec.rawstore_used(), 8u);
    const unsigned char* raw = rec.image() + data_byte(rec.image(), hb::kRawstoreOffset);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 8), "abxy1234");
}

TEST(ArecordRaw, OverflowFailsAndLeavesTheRecordUnchanged) {
    Arecord rec;
    rec.partition(2, 0, 2, 4, 8);
    rec.put_raw(0, "abcd", 4);
    // The whole block is kept, not just the used part, so a stray byte written anywhere in it
    // would show.
    std::vector<unsigned char> before = whole_block(rec);
    const char src[] = "123456789";
    // 6 + 3 = 9 is one byte too many for the store of 8.
    EXPECT_EQ(assertion_message([&] { rec.put_raw(6, src, 3); }), "raw data overflow");
    EXPECT_EQ(assertion_message([&] { rec.put_raw(0, src, 9); }), "raw data overflow");
    // A start beyond the store is refused even when there is nothing to copy.
    EXPECT_EQ(assertion_message([&] { rec.put_raw(9, src, 0); }), "raw data overflow");
    // In 32 bits this offset plus 2 wraps to 1, which would look in range, so the bounds check
    // must not rely on the wrapped sum.
    EXPECT_EQ(assertion_message([&] { rec.put_raw(0xFFFFFFFFu, src, 2); }), "raw data overflow");
    EXPECT_EQ(whole_block(rec), before);

    Arecord no_raw;
    no_raw.partition(2, 0, 2, 4, 0);
    EXPECT_EQ(assertion_message([&] { no_raw.put_raw(0, src, 1); }), "raw data overflow");
    EXPECT_EQ(no_raw.rawstore_used(), 0u);
}

TEST(ArecordRaw, PointerMustLieInsideTheRawStore) {
    Arecord rec;
    rec.partition(2, 0, 2, 4, 8);
    // A const reference, so that the const form of get_raw_pointer is checked as well.
    const Arecord& view = rec;
    // Nothing has been put yet: the limit is the size of the store, not its used count.
    EXPECT_NE(rec.get_raw_pointer(7), nullptr);
    EXPECT_EQ(view.get_raw_pointer(7), rec.get_raw_pointer(0) + 7);
    EXPECT_EQ(assertion_message([&] { rec.get_raw_pointer(8); }),
              "get rawdata pointer out of bounds");
    EXPECT_EQ(assertion_message([&] { view.get_raw_pointer(0xFFFFFFFFu); }),
              "get rawdata pointer out of bounds");
    Arecord no_raw;
    EXPECT_EQ(assertion_message([&] { no_raw.get_raw_pointer(0); }),
              "get rawdata pointer out of bounds");
}

}  // namespace
}  // namespace talvo
