// The field header (theFieldHeaderRecord): the number of fields, the template time stamp, the
// patient-record storage that the fields need, and per field its age range and a byte of
// complexity level and sex, from which the handheld picks the fields for a patient.
#pragma once

#include <cstdint>

#include "records/arecord.h"

namespace talvo {

namespace field_header {
inline constexpr std::uint32_t kInt16s = 5506;
inline constexpr std::uint32_t kStrings = 1;
inline constexpr std::uint32_t kStringStore = 128;
// The packed header must stay below this size.
inline constexpr std::uint32_t kMaxPackedSize = 15104;

inline constexpr std::int32_t kSlotNumFields = 0;
inline constexpr std::int32_t kSlotTimeStamp = 1;  // low half; high half in slot 2
inline constexpr std::int32_t kSlotBitsRequired = 3;
inline constexpr std::int32_t kSlotStringsRequired = 4;
// Field n's minimum age in slot kMinAgeBase + n, maximum age in slot kMaxAgeBase + n.
inline constexpr std::int32_t kMinAgeBase = 5;
inline constexpr std::int32_t kMaxAgeBase = 2205;
// The byte table begins at this slot; its byte n describes field n.
inline constexpr std::int32_t kSlotByteTable = 4405;
inline constexpr std::int32_t kByteTableSize = 2200;
inline constexpr std::int32_t kStringTimeText = 0;

// Partitions the record and marks it as a header record; "field header geting too big" when
// its shape could not be packed below kMaxPackedSize.
void partition(Arecord& record);
// "field header geting too big" when the packed record is not below kMaxPackedSize.
void check_packed_size(const Arecord& record);

void set_num_fields(Arecord& record, std::int32_t count);
std::int32_t num_fields(const Arecord& record);
void set_time_stamp(Arecord& record, std::int32_t time_stamp);
std::int32_t time_stamp(const Arecord& record);
void set_time_text(Arecord& record, const char* text);
const char* time_text(const Arecord& record);
void set_bits_required(Arecord& record, std::int32_t count);
std::int32_t bits_required(const Arecord& record);  // unsigned 16-bit
void set_strings_required(Arecord& record, std::int32_t count);
std::int32_t strings_required(const Arecord& record);  // unsigned 16-bit
void set_min_age(Arecord& record, std::int32_t field, std::int32_t months);
std::int32_t min_age(const Arecord& record, std::int32_t field);
void set_max_age(Arecord& record, std::int32_t field, std::int32_t months);
std::int32_t max_age(const Arecord& record, std::int32_t field);
// Byte n of the table: complexity level OR 16 times the sex, kept to 8 bits.
void set_field_byte(Arecord& record, std::int32_t field, std::uint8_t byte);
std::uint8_t field_byte(const Arecord& record, std::int32_t field);
std::uint8_t make_field_byte(std::int32_t complexity, std::int32_t sex);
}  // namespace field_header

}  // namespace talvo
