// Builds patient records for tests the way the handheld shapes them: enough int16 slots for
// slot 9, the note bits and strings below the field area, a few field bits and strings, then
// compacted like a record that arrives from the handheld.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/arecord.h"
#include "records/patient_record.h"

namespace talvo::testing_support {

struct PatientSample {
    std::string name = "DOE JOHN";
    std::string id1 = "ID1";
    std::string id2 = "ID2";
    std::string age = "42";
    bool male = true;
    bool months = false;
    bool days = false;
    std::int32_t chief_complaint = 4;
    std::uint32_t timestamp = 931234567;
    std::int32_t format_version = 2;
    std::uint16_t layout_version = 1;  // 0: the older layout
    std::uint16_t first_bit = 160;     // current layout only
    std::uint16_t third_value = 7;
    std::uint16_t first_string = 140;
    std::string mrn = "A-77";  // string 135, whatever the layout
    std::vector<std::pair<std::int32_t, std::string>> notes;
    std::vector<std::int32_t> note_space;
};

// Fills rec (partitioned anew) with the sample and compacts it.
inline void make_patient_record(const PatientSample& sample, Arecord& rec) {
    rec.partition(10, 224, 150, 4096, 0);
    rec.set_layout_version(sample.layout_version);
    rec.set_int16(kChiefComplaintSlot, sample.chief_complaint);
    rec.set_int32(kTemplateTimestampSlot, static_cast<std::int32_t>(sample.timestamp));
    if (sample.layout_version != kOldLayoutVersion) {
        rec.set_int16(kFirstFieldBitSlot, sample.first_bit);
        rec.set_int16(kThirdLayoutValueSlot, sample.third_value);
        rec.set_int16(kFirstFieldStringSlot, sample.first_string);
    }
    rec.set_int16(kRecordFormatVersionSlot, sample.format_version);
    rec.set_bit(kMaleBit, sample.male);
    rec.set_bit(kAgeInMonthsBit, sample.months);
    rec.set_bit(kAgeInDaysBit, sample.days);
    rec.set_string(kPatientNameString, sample.name.c_str());
    rec.set_string(kPatientAgeString, sample.age.c_str());
    rec.set_string(kIdText1String, sample.id1.c_str());
    rec.set_string(kIdText2String, sample.id2.c_str());
    rec.set_string(kMedicalRecordNumberString, sample.mrn.c_str());
    for (const auto& [k, text] : sample.notes) {
        rec.set_string(kFirstNoteString + k, text.c_str());
    }
    for (std::int32_t k : sample.note_space) {
        rec.set_bit(kFirstNoteBit + k, 1);
    }
    // Some field data past the fixed slots.
    rec.set_bit(200, 1);
    rec.set_string(145, "field text");
    rec.compact();
}

// The bytes a patient-record file of rec holds.
inline std::string image_bytes(const Arecord& rec) {
    return std::string(reinterpret_cast<const char*>(rec.image()), rec.total_size());
}

}  // namespace talvo::testing_support
