// The patient record: an Arecord that the handheld made for one patient encounter. Fixed
// slots hold the patient data; the per-field data area starts at the first field bit and
// string, which a record of the current layout stores in int16 slots 5 and 7 and a record
// of layout version 0 has at fixed places. The desktop reads patient records and saves them
// as patient-record files (the first total_size() bytes of the image), never changes them.
// Every reader fails as Arecord does when the record is too small for its slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_functions.h"
#include "records/arecord.h"
#include "support/dsstring.h"

namespace talvo {

// Int16 slots.
inline constexpr std::int32_t kChiefComplaintSlot = 0;
inline constexpr std::int32_t kTemplateTimestampSlot = 1;  // and 2 (high half)
inline constexpr std::int32_t kFirstFieldBitSlot = 5;
inline constexpr std::int32_t kThirdLayoutValueSlot = 6;
inline constexpr std::int32_t kFirstFieldStringSlot = 7;
inline constexpr std::int32_t kRecordFormatVersionSlot = 9;
// Bits.
inline constexpr std::int32_t kMaleBit = 1;
inline constexpr std::int32_t kAgeInMonthsBit = 3;
inline constexpr std::int32_t kAgeInDaysBit = 4;
inline constexpr std::int32_t kFirstNoteBit = 11;
// Strings.
inline constexpr std::int32_t kPatientNameString = 0;
inline constexpr std::int32_t kPatientAgeString = 1;
inline constexpr std::int32_t kIdText1String = 2;
inline constexpr std::int32_t kIdText2String = 3;
inline constexpr std::int32_t kFirstNoteString = 5;
inline constexpr std::int32_t kMedicalRecordNumberString = 135;
// Notes 0 to 129: note 0 belongs to the chief complaint, note k to the k-th subsection.
inline constexpr std::int32_t kNoteCount = 130;
// Int16 slots 0 to 9 are the fixed ones.
inline constexpr std::uint32_t kFixedInt16Slots = 10;
// The fixed bits end with the notes' space-requested bits; field bits follow them.
inline constexpr std::uint16_t kFixedBits = kFirstNoteBit + kNoteCount;
// The current layout (layout version 1) stores where the field data begins in slots 5 to 7:
// the fixed strings end with the medical record number, the field strings follow it.
inline constexpr std::uint16_t kCurrentLayoutVersion = 1;
inline constexpr std::uint16_t kCurrentLayoutFirstFieldBit = kFixedBits;
inline constexpr std::uint16_t kCurrentLayoutFirstFieldString = kMedicalRecordNumberString + 1;
// Slot 6 of a current-layout record: the first int16 slot after the fixed ones.
inline constexpr std::uint16_t kCurrentLayoutThirdValue = kFixedInt16Slots;
// The older layout (layout version 0) in place of slots 5 to 7; it has no medical record
// number, so its field strings begin where that string would be.
inline constexpr std::uint16_t kOldLayoutVersion = 0;
inline constexpr std::uint16_t kOldLayoutFirstFieldBit = kFixedBits;
inline constexpr std::uint16_t kOldLayoutThirdValue = 6;
inline constexpr std::uint16_t kOldLayoutFirstFieldString = kMedicalRecordNumberString;
// The newest record format version that the desktop understands.
inline constexpr std::int32_t kMaxRecordFormatVersion = 2;
// The largest patient-record file: one whole record image.
inline constexpr std::size_t kMaxPatientRecordFileSize = Arecord::kImageSize;

const char* patient_name(const Arecord& rec);
const char* patient_age(const Arecord& rec);  // a number; its unit from the two age bits
const char* id_text_1(const Arecord& rec);
const char* id_text_2(const Arecord& rec);
bool is_male(const Arecord& rec);
bool age_in_months(const Arecord& rec);
bool age_in_days(const Arecord& rec);  // looked at only when age_in_months is false
// 1-based across all chief complaints of the template; 0 or less: none assigned.
std::int32_t chief_complaint_number(const Arecord& rec);
// The time stamp of the template that the record was charted with.
std::uint32_t template_timestamp(const Arecord& rec);
std::int32_t record_format_version(const Arecord& rec);
// Note k (0 <= k < kNoteCount, else the assertion "Invalid note number").
const char* note_text(const Arecord& rec, std::int32_t k);
bool note_requested(const Arecord& rec, std::int32_t k);
// The empty text for a record of layout version 0.
const char* medical_record_number(const Arecord& rec);
std::uint16_t first_field_bit(const Arecord& rec);
std::uint16_t third_layout_value(const Arecord& rec);
std::uint16_t first_field_string(const Arecord& rec);

// The bare file name of the record's patient-record file (no directory): the patient name
// with every byte outside 32..126 made "_", a blank, id text 1, a blank, id text 2; then in
// the whole name the nine characters \ / : * ? " < > | and every byte outside 32..126 made
// "_"; then ".pat". The name and the two texts are each cut at kFileNamePartLimit
// characters first, and the whole name before ".pat" is cut at its end so that the file name
// is at most longest_name bytes (the limit of the directory it goes into).
inline constexpr std::int32_t kFileNamePartLimit = 259;
void build_patient_record_file_name(const Arecord& rec, dsstring& out,
                                    std::size_t longest_name = kUsualLongestFileName);

// Why a valid record image is still not a patient record that can be read ("first field bit
// 12 is below 141"), or the empty text: a record of either layout whose field area begins
// past its bits or strings, or a current-layout record whose field data would begin inside
// the fixed bits or strings.
std::string patient_layout_problem(const Arecord& rec);

// Writes the record's first total_size() bytes to path under a temporary name in the same
// directory, syncs it to disk and renames it into place (an earlier file of that name is
// replaced). A record whose image is not valid is not written. Failures throw Anexception
// code 0 "Failure writing file: PATH (REASON)"; nothing is left behind then.
void write_patient_record_file(const Arecord& rec, const char* path);

// Reads the patient-record file at path into out. Throws Anexception code 0 with
// "Failure opening file: PATH" when it cannot be opened, "Failure reading file: PATH" when a
// read fails or brings nothing, and "Not a valid patient record file: PATH (REASON)" when
// it is longer than a record image, its header is not valid, its length differs from the
// total size its header gives, or patient_layout_problem finds one; out is then unchanged. Nothing
// past the first 15143 bytes is read.
void read_patient_record_file(const char* path, Arecord& out);

}  // namespace talvo
