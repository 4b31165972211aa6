// The application-definition records: the section header (section labels, title page, billing
// levels), one record per section (its subsection labels) and one per subsection (its fields).
// Shapes and slot numbers are what the handheld reads, byte for byte. Sections, subsections,
// billing levels and labels are 1-based as in the template; title lines count from 0.
#pragma once

#include <array>
#include <cstdint>

#include "records/arecord.h"

namespace talvo {

// theAppDefHeaderRecord: partitioned (163, 0, 36, 2304, 0), layout version 2.
namespace appdef_header {
inline constexpr std::uint32_t kInt16s = 163;
inline constexpr std::uint32_t kStrings = 36;
inline constexpr std::uint32_t kStringStore = 2304;
inline constexpr std::int32_t kSlotNumSections = 0;
inline constexpr std::int32_t kSlotNumSubsections = 1;
inline constexpr std::int32_t kSlotNumBillingLevels = 2;
// Threshold of billing level k for section s: slot kThresholdBase[k - 1] + s - 1.
inline constexpr std::array<std::int32_t, 5> kThresholdBase = {3, 35, 67, 99, 131};
inline constexpr std::int32_t kMaxSections = 31;
inline constexpr std::int32_t kMaxSubsections = 127;
inline constexpr std::int32_t kMaxBillingLevels = 5;
inline constexpr std::int32_t kMaxTitleLines = 3;
// Section s has its label in string s - 1; title line t is string kFirstTitleString + t.
inline constexpr std::int32_t kFirstTitleString = 31;

// Partitions the record and marks it as a header record.
void partition(Arecord& record);
// 32 or more fails "too many sections".
void set_num_sections(Arecord& record, std::int32_t count);
std::int32_t num_sections(const Arecord& record);
void set_num_subsections(Arecord& record, std::int32_t count);
std::int32_t num_subsections(const Arecord& record);
// 6 or more fails "Too many billing levels".
void set_num_billing_levels(Arecord& record, std::int32_t count);
std::int32_t num_billing_levels(const Arecord& record);
// A level outside 1 to 5 fails "invalid billing level".
void set_threshold(Arecord& record, std::int32_t section, std::int32_t level, std::int32_t value);
std::int32_t threshold(const Arecord& record, std::int32_t section, std::int32_t level);
void set_section_label(Arecord& record, std::int32_t section, const char* label);
const char* section_label(const Arecord& record, std::int32_t section);
// t of 3 or more fails "Too many title lines" when set and "title line oob" when read.
void set_title_line(Arecord& record, std::int32_t t, const char* text);
const char* title_line(const Arecord& record, std::int32_t t);
}  // namespace appdef_header

// A section record: partitioned (2, 0, 128, 8192, 0).
namespace section_record {
inline constexpr std::uint32_t kInt16s = 2;
inline constexpr std::uint32_t kStrings = 128;
inline constexpr std::uint32_t kStringStore = 8192;
inline constexpr std::int32_t kSlotNumSubsections = 0;
// Record number, in the application-definition database, of the section's first subsection.
inline constexpr std::int32_t kSlotFirstSubsection = 1;

void partition(Arecord& record);
void set_num_subsections(Arecord& record, std::int32_t count);
std::int32_t num_subsections(const Arecord& record);
void set_first_subsection(Arecord& record, std::int32_t record_number);
std::int32_t first_subsection(const Arecord& record);
// Subsection j (1-based) of the section has its label in string j - 1. Reading j outside 1 to
// the number of subsections fails "invalid ssnum".
void set_subsection_label(Arecord& record, std::int32_t j, const char* label);
const char* subsection_label(const Arecord& record, std::int32_t j);
}  // namespace section_record

// A subsection record: partitioned (2, 0, 0, 0, 0); its label stands in its section's record.
namespace subsection_record {
inline constexpr std::uint32_t kInt16s = 2;
inline constexpr std::int32_t kSlotNumFields = 0;
inline constexpr std::int32_t kSlotFirstField = 1;

void partition(Arecord& record);
void set_num_fields(Arecord& record, std::int32_t count);
std::int32_t num_fields(const Arecord& record);
void set_first_field(Arecord& record, std::int32_t field);
std::int32_t first_field(const Arecord& record);
}  // namespace subsection_record

}  // namespace talvo
