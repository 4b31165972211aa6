// The chief-complaint records: the header (category labels and the template time stamp), one
// record per category (its chief-complaint labels) and one per chief complaint (the fields it
// enables). Shapes and slot numbers are what the handheld reads, byte for byte. Labels and
// numbers are 1-based as in the template; a label beyond the record's strings or string store
// fails in the container.
#pragma once

#include <cstdint>

#include "records/arecord.h"

namespace talvo {

// theCCHeaderRecord: partitioned (3, 32, 32, 2048, 0), layout version 2.
namespace cc_header {
inline constexpr std::uint32_t kInt16s = 3;
inline constexpr std::uint32_t kBits = 32;
inline constexpr std::uint32_t kStrings = 32;
inline constexpr std::uint32_t kStringStore = 2048;
inline constexpr std::int32_t kSlotNumCategories = 0;
inline constexpr std::int32_t kSlotTimeStamp = 1;   // low half; high half in slot 2
inline constexpr std::int32_t kMaxCategories = 32;  // one string per category label

// Partitions the record and marks it as a header record.
void partition(Arecord& record);
void set_num_categories(Arecord& record, std::int32_t count);
std::int32_t num_categories(const Arecord& record);
// Category i (1-based) has its label in string i - 1.
void set_category_label(Arecord& record, std::int32_t i, const char* label);
const char* category_label(const Arecord& record, std::int32_t i);
void set_time_stamp(Arecord& record, std::int32_t time_stamp);
std::int32_t time_stamp(const Arecord& record);
}  // namespace cc_header

// A category record: partitioned (1, 32, 64, 4096, 0).
namespace cc_category {
inline constexpr std::uint32_t kInt16s = 1;
inline constexpr std::uint32_t kBits = 32;
inline constexpr std::uint32_t kStrings = 64;
inline constexpr std::uint32_t kStringStore = 4096;
inline constexpr std::int32_t kSlotNumCcs = 0;
inline constexpr std::int32_t kMaxCcs = 63;

void partition(Arecord& record);
void set_num_ccs(Arecord& record, std::int32_t count);
std::int32_t num_ccs(const Arecord& record);
// Chief complaint j (1-based) of the category has its label in string j - 1.
void set_cc_label(Arecord& record, std::int32_t j, const char* label);
const char* cc_label(const Arecord& record, std::int32_t j);
}  // namespace cc_category

// A chief-complaint record: partitioned (0, 2200, 0, 0, 0); bit n enables field n.
namespace cc_record {
inline constexpr std::uint32_t kBits = 2200;
inline constexpr std::int32_t kFirstFieldBit = 1;
inline constexpr std::int32_t kLastFieldBit = 2200;
// An "ENABLED FIELDS" value must be shorter than this.
inline constexpr std::int32_t kMaxEnabledFieldsText = 1024;

void partition(Arecord& record);
void set_field_enabled(Arecord& record, std::int32_t field, bool enabled);
bool field_enabled(const Arecord& record, std::int32_t field);
// Every field 1 to 2200 enabled: a chief complaint without "ENABLED FIELDS".
void enable_all_fields(Arecord& record);
// Applies an "ENABLED FIELDS" value: hex digit k (from 0) sets fields 4k + 1 to 4k + 4 from
// its bits, least significant first; a character that is no hex digit counts as F. Fields
// beyond the digits keep their bits. A value of 1024 characters or more fails "Input Buffer
// overflow"; a digit that reaches past the record's bits fails in the container.
void apply_enabled_fields(Arecord& record, const char* digits);
}  // namespace cc_record

}  // namespace talvo
