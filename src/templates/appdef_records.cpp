/*
 * Maps the facts of an application definition to numbered int16 and string slots of an Arecord,
 * with one namespace per record shape. Each partition gives a record its shape, and the setters
 * and getters beside it address slots of that shape, so a record goes only with the namespace that
 * partitioned it. The 1-based numbers of the template become 0-based slots here.
 */
#include "templates/appdef_records.h"

#include "support/failure.h"
#include "templates/record_layout.h"

namespace talvo {

namespace appdef_header {

void partition(Arecord& record) {
    record.partition(kInt16s, 0, kStrings, kStringStore, 0);
    record.set_layout_version(kHeaderLayoutVersion);
}

void set_num_sections(Arecord& record, std::int32_t count) {
    // Section labels share the string slots with the title page: section 31 has string 30, and a
    // 32nd would fall on string 31, the first title line.
    check_assertion_void(count <= kMaxSections, "too many sections");
    record.set_int16(kSlotNumSections, count);
}

std::int32_t num_sections(const Arecord& record) {
    return signed16(record.get_int16(kSlotNumSections));
}

void set_num_subsections(Arecord& record, std::int32_t count) {
    record.set_int16(kSlotNumSubsections, count);
}

std::int32_t num_subsections(const Arecord& record) {
    return signed16(record.get_int16(kSlotNumSubsections));
}

void set_num_billing_levels(Arecord& record, std::int32_t count) {
    // kThresholdBase has five entries, so a sixth level would have no slots for its thresholds.
    check_assertion_void(count <= kMaxBillingLevels, "Too many billing levels");
    record.set_int16(kSlotNumBillingLevels, count);
}

std::int32_t num_billing_levels(const Arecord& record) {
    return signed16(record.get_int16(kSlotNumBillingLevels));
}

namespace {
// The level picks a run of 32 slots and the section a place in it: section 4 at level 2 is 35 + 4
// - 1 = 38. Section 31 at level 5 is 161, still inside the 163 int16s.
std::int32_t threshold_slot(std::int32_t section, std::int32_t level) {
    check_assertion_void(level >= 1 && level <= kMaxBillingLevels, "invalid billing level");
    return kThresholdBase[level - 1] + section - 1;
}
}  // namespace

void set_threshold(Arecord& record, std::int32_t section, std::int32_t level, std::int32_t value) {
    record.set_int16(threshold_slot(section, level), value);
}

std::int32_t threshold(const Arecord& record, std::int32_t section, std::int32_t level) {
    return signed16(record.get_int16(threshold_slot(section, level)));
}

void set_section_label(Arecord& record, std::int32_t section, const char* label) {
    record.set_string(section - 1, label);
}

const char* section_label(const Arecord& record, std::int32_t section) {
    return record.get_string(section - 1);
}

void set_title_line(Arecord& record, std::int32_t t, const char* text) {
    check_assertion_void(t < kMaxTitleLines, "Too many title lines");
    record.set_string(kFirstTitleString + t, text);
}

const char* title_line(const Arecord& record, std::int32_t t) {
    check_assertion_void(t < kMaxTitleLines, "title line oob");
    return record.get_string(kFirstTitleString + t);
}

}  // namespace appdef_header

namespace section_record {

void partition(Arecord& record) {
    record.partition(kInt16s, 0, kStrings, kStringStore, 0);
}

void set_num_subsections(Arecord& record, std::int32_t count) {
    record.set_int16(kSlotNumSubsections, count);
}

std::int32_t num_subsections(const Arecord& record) {
    return signed16(record.get_int16(kSlotNumSubsections));
}

void set_first_subsection(Arecord& record, std::int32_t record_number) {
    record.set_int16(kSlotFirstSubsection, record_number);
}

std::int32_t first_subsection(const Arecord& record) {
    return signed16(record.get_int16(kSlotFirstSubsection));
}

// The count is not consulted here, so labels may be stored before set_num_subsections.
void set_subsection_label(Arecord& record, std::int32_t j, const char* label) {
    record.set_string(j - 1, label);
}

const char* subsection_label(const Arecord& record, std::int32_t j) {
    // Needs the count stored first: with a count of 3, j = 3 reads string 2 and j = 4 fails.
    check_assertion_void(j >= 1 && j <= num_subsections(record), "invalid ssnum");
    return record.get_string(j - 1);
}

}  // namespace section_record

namespace subsection_record {

void partition(Arecord& record) {
    // No strings at all: both facts kept here fit in int16 slots.
    record.partition(kInt16s, 0, 0, 0, 0);
}

void set_num_fields(Arecord& record, std::int32_t count) {
    record.set_int16(kSlotNumFields, count);
}

std::int32_t num_fields(const Arecord& record) {
    return signed16(record.get_int16(kSlotNumFields));
}

void set_first_field(Arecord& record, std::int32_t field) {
    record.set_int16(kSlotFirstField, field);
}

std::int32_t first_field(const Arecord& record) {
    return signed16(record.get_int16(kSlotFirstField));
}

}  // namespace subsection_record

}  // namespace talvo
