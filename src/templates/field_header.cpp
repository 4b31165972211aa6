/*
 * Keeps the field header in one Arecord, with each function reading or writing fixed slots of the
 * record it is given. partition must come first, since it lays out the area that the setters
 * write. The field pass then fills in ages, field bytes and totals by 1-based field number,
 * compacts the record and calls check_packed_size again. Counts of fields and ages are read back
 * as signed 16-bit values, the storage totals as unsigned ones.
 */
#include "templates/field_header.h"

#include "support/failure.h"
#include "templates/record_layout.h"

namespace talvo {

namespace field_header {
namespace {

// The byte table lies in the int16 area: byte n is the high (first) byte of its slot at an
// even area offset and the low byte at an odd one, as the image stores them.
struct BytePlace {
    std::int32_t slot;
    bool high;
};

BytePlace byte_place(std::int32_t field) {
    // Works in bytes from the start of the int16 area: the table begins at byte 2 * 4405 = 8810,
    // so field 1 is byte 8811, the low half of slot 4405, and field 2 is byte 8812, the high half
    // of slot 4406.
    std::int32_t offset = 2 * kSlotByteTable + field;
    return {offset / 2, offset % 2 == 0};
}

}  // namespace

void partition(Arecord& record) {
    record.partition(kInt16s, 0, kStrings, kStringStore, 0);
    record.set_layout_version(kHeaderLayoutVersion);
    check_packed_size(record);
}

void check_packed_size(const Arecord& record) {
    check_assertion_void(record.total_size() < kMaxPackedSize, "field header geting too big");
}

void set_num_fields(Arecord& record, std::int32_t count) {
    record.set_int16(kSlotNumFields, count);
}

std::int32_t num_fields(const Arecord& record) {
    return signed16(record.get_int16(kSlotNumFields));
}

void set_time_stamp(Arecord& record, std::int32_t time_stamp) {
    record.set_int32(kSlotTimeStamp, time_stamp);
}

std::int32_t time_stamp(const Arecord& record) {
    return record.get_int32(kSlotTimeStamp);
}

void set_time_text(Arecord& record, const char* text) {
    record.set_string(kStringTimeText, text);
}

const char* time_text(const Arecord& record) {
    return record.get_string(kStringTimeText);
}

void set_bits_required(Arecord& record, std::int32_t count) {
    record.set_int16(kSlotBitsRequired, count);
}

std::int32_t bits_required(const Arecord& record) {
    return record.get_int16(kSlotBitsRequired);
}

void set_strings_required(Arecord& record, std::int32_t count) {
    record.set_int16(kSlotStringsRequired, count);
}

std::int32_t strings_required(const Arecord& record) {
    return record.get_int16(kSlotStringsRequired);
}

void set_min_age(Arecord& record, std::int32_t field, std::int32_t months) {
    record.set_int16(kMinAgeBase + field, months);
}

std::int32_t min_age(const Arecord& record, std::int32_t field) {
    return signed16(record.get_int16(kMinAgeBase + field));
}

void set_max_age(Arecord& record, std::int32_t field, std::int32_t months) {
    record.set_int16(kMaxAgeBase + field, months);
}

std::int32_t max_age(const Arecord& record, std::int32_t field) {
    return signed16(record.get_int16(kMaxAgeBase + field));
}

void set_field_byte(Arecord& record, std::int32_t field, std::uint8_t byte) {
    BytePlace place = byte_place(field);
    // Two fields share a slot (2 and 3 both lie in 4406), so the slot is read first and only this
    // field's half is replaced.
    std::uint16_t slot = record.get_int16(place.slot);
    slot = place.high ? static_cast<std::uint16_t>((slot & 0x00FF) | (byte << 8))
                      : static_cast<std::uint16_t>((slot & 0xFF00) | byte);
    record.set_int16(place.slot, slot);
}

std::uint8_t field_byte(const Arecord& record, std::int32_t field) {
    BytePlace place = byte_place(field);
    std::uint16_t slot = record.get_int16(place.slot);
    return static_cast<std::uint8_t>(place.high ? slot >> 8 : slot & 0xFF);
}

std::uint8_t make_field_byte(std::int32_t complexity, std::int32_t sex) {
    // Sex sits above the low four bits: complexity 3 with sex 2 gives 3 | 32 = 35. The two stay
    // apart only while complexity is 0 to 15.
    return static_cast<std::uint8_t>((complexity | (16 * sex)) & 0xFF);
}

}  // namespace field_header

}  // namespace talvo
