/*
 * Gives named access to the patient data held in fixed slots, bits and strings of an Arecord, and
 * moves such records to and from files. The layout version decides where the field area starts:
 * old-layout records use constants, others carry the values in their own slots. Reading a file
 * runs from raw bytes through the image check, the length check and the layout check before the
 * caller's record is touched. Writing checks the image first and then stores only its meaningful
 * bytes. Failed file checks are reported as EXC_general with the file name in the text.
 */
#include "records/patient_record.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "base/bounded_format.h"
#include "platform/atomic_file.h"
#include "platform/unique_file.h"
#include "support/failure.h"
#include "support/file_helpers.h"

namespace talvo {
namespace {

// Image byte of the header's total size (big-endian).
constexpr std::size_t kTotalSizeByte = offsetof(Arecord, m_total_size);

bool old_layout(const Arecord& rec) {
    return rec.layout_version() == kOldLayoutVersion;
}

// Keeps k within 0 to kNoteCount - 1. Without it a bad k would still land on some other string or
// bit of the record, since notes are addressed as a base number plus k.
void check_note_number(std::int32_t k) {
    check_assertion(k >= 0 && k < kNoteCount, "Invalid note number");
}

}  // namespace

// The pointer leads into the record itself, as for the other text readers here, so it holds only
// until the record's strings next change.
const char* patient_name(const Arecord& rec) {
    return rec.get_string(kPatientNameString);
}
const char* patient_age(const Arecord& rec) {
    return rec.get_string(kPatientAgeString);
}
const char* id_text_1(const Arecord& rec) {
    return rec.get_string(kIdText1String);
}
const char* id_text_2(const Arecord& rec) {
    return rec.get_string(kIdText2String);
}
bool is_male(const Arecord& rec) {
    return rec.get_bit(kMaleBit) != 0;
}
bool age_in_months(const Arecord& rec) {
    return rec.get_bit(kAgeInMonthsBit) != 0;
}
bool age_in_days(const Arecord& rec) {
    return rec.get_bit(kAgeInDaysBit) != 0;
}

// Slots hold 16 unsigned bits; the cast restores the sign, so a stored 0xFFFF comes back as -1 and
// not 65535.
std::int32_t chief_complaint_number(const Arecord& rec) {
    return static_cast<std::int16_t>(rec.get_int16(kChiefComplaintSlot));
}

// The value spans two slots, low half first; the cast makes a timestamp with its top bit set a
// large positive number instead of a negative one.
std::uint32_t template_timestamp(const Arecord& rec) {
    return static_cast<std::uint32_t>(rec.get_int32(kTemplateTimestampSlot));
}

std::int32_t record_format_version(const Arecord& rec) {
    return static_cast<std::int16_t>(rec.get_int16(kRecordFormatVersionSlot));
}

const char* note_text(const Arecord& rec, std::int32_t k) {
    check_note_number(k);
    return rec.get_string(kFirstNoteString + k);
}

bool note_requested(const Arecord& rec, std::int32_t k) {
    check_note_number(k);
    return rec.get_bit(kFirstNoteBit + k) != 0;
}

// An old-layout record yields an empty text without its strings being looked at.
const char* medical_record_number(const Arecord& rec) {
    return old_layout(rec) ? "" : rec.get_string(kMedicalRecordNumberString);
}

std::uint16_t first_field_bit(const Arecord& rec) {
    return old_layout(rec) ? kOldLayoutFirstFieldBit : rec.get_int16(kFirstFieldBitSlot);
}

std::uint16_t third_layout_value(const Arecord& rec) {
    return old_layout(rec) ? kOldLayoutThirdValue : rec.get_int16(kThirdLayoutValueSlot);
}

std::uint16_t first_field_string(const Arecord& rec) {
    return old_layout(rec) ? kOldLayoutFirstFieldString : rec.get_int16(kFirstFieldStringSlot);
}

// Each part is cut to kFileNamePartLimit before joining, and the two spaces are added even when
// parts are empty. The extension goes on last, after make_file_name has treated the joined text,
// with longest_name passed along as the limit.
void build_patient_record_file_name(const Arecord& rec, dsstring& out, std::size_t longest_name) {
    dsstring part;
    out.assign_prefix(patient_name(rec), kFileNamePartLimit);
    out.make_printable();
    out.append(" ");
    part.assign_prefix(id_text_1(rec), kFileNamePartLimit);
    out.append(part);
    out.append(" ");
    part.assign_prefix(id_text_2(rec), kFileNamePartLimit);
    out.append(part);
    out.make_file_name();
    append_extension_within(out, ".pat", longest_name);
}

// Returns an empty string when nothing is wrong, and also when the layout cannot be judged here.
std::string patient_layout_problem(const Arecord& rec) {
    // A record too short to hold the layout slots is left to the readers of those slots.
    bool has_layout =
        rec.num_int16s() > kFirstFieldBitSlot && rec.num_int16s() > kFirstFieldStringSlot;
    bool current = rec.layout_version() == kCurrentLayoutVersion;
    // Leaves early for a current record without the layout slots, because reading them below would
    // fail an assertion, and for a version that is neither current nor old. An old record passes
    // whatever its slot count, as its values are constants.
    if ((current && !has_layout) || (!current && !old_layout(rec))) {
        return {};
    }
    char text[kTextBufferSize];
    // The field area runs from the first field bit and string to the end of the record's
    // bits and strings; one that begins past them is no field area.
    if (first_field_bit(rec) > rec.num_bits()) {
        format_bounded(text, sizeof text, "first field bit %u is past the record's %u bits",
                       static_cast<unsigned>(first_field_bit(rec)),
                       static_cast<unsigned>(rec.num_bits()));
        return text;
    }
    // Equality is allowed and means an empty field area: with 1024 strings, a first field string
    // of 1024 passes and 1025 is refused.
    if (first_field_string(rec) > rec.num_strs()) {
        format_bounded(text, sizeof text, "first field string %u is past the record's %u strings",
                       static_cast<unsigned>(first_field_string(rec)),
                       static_cast<unsigned>(rec.num_strs()));
        return text;
    }
    // The lower limits below belong to the current layout and do not apply to the old layout's
    // constants.
    if (!current) {
        return {};
    }
    // Field data that begins inside the fixed bits or strings would be read as (and print
    // as) the patient's name, notes and marks.
    if (first_field_bit(rec) < kCurrentLayoutFirstFieldBit) {
        format_bounded(text, sizeof text, "first field bit %u is below %u",
                       static_cast<unsigned>(first_field_bit(rec)),
                       static_cast<unsigned>(kCurrentLayoutFirstFieldBit));
        return text;
    }
    if (first_field_string(rec) < kCurrentLayoutFirstFieldString) {
        format_bounded(text, sizeof text, "first field string %u is below %u",
                       static_cast<unsigned>(first_field_string(rec)),
                       static_cast<unsigned>(kCurrentLayoutFirstFieldString));
        return text;
    }
    return {};
}

void write_patient_record_file(const Arecord& rec, const char* path) {
    const std::string target = path != nullptr ? path : "";
    check_exception(!target.empty(), EXC_general, "Failure writing file: no file name");
    // Checked before the file is written, so an invalid record never replaces an existing file.
    const char* problem = Arecord::image_problem(rec.image(), Arecord::kImageSize);
    check_exception_format(problem == nullptr, EXC_general,
                           "Failure writing file: %s (not a valid record: %s)", target.c_str(),
                           problem != nullptr ? problem : "");
    // Writes total_size() bytes, not the whole block: 15014 of 15142 for the default shape. The
    // reader refuses any file longer than its header's total size, so writing the full block would
    // make it unreadable.
    Status written =
        write_whole_file(target, rec.image(), rec.total_size(), FileAccess::staff_only, true);
    check_exception_format(written.is_ok(), EXC_general, "Failure writing file: %s (%s)",
                           target.c_str(), written.reason().c_str());
}

// Fails with out unchanged unless every check passes; out is assigned in the last statement.
void read_patient_record_file(const char* path, Arecord& out) {
    const char* name = path != nullptr ? path : "";
    UniqueFile file;
    // A FIFO or device at the name is refused at once rather than waited on; a folder opens
    // but cannot be read, as it always did.
    Status opened = open_regular_file(name, file, Links::follow);
    // EISDIR is let through here so that a folder is reported by the next check as a reading
    // failure, not an opening one.
    check_exception_format(opened.is_ok() || opened.error() == EISDIR, EXC_general,
                           "Failure opening file: %s", name);
    check_exception_format(opened.is_ok(), EXC_general, "Failure reading file: %s", name);
    // One byte more than a record image tells a file that is too long.
    constexpr std::size_t kReadLimit = kMaxPatientRecordFileSize + 1;
    auto buffer = std::make_unique<unsigned char[]>(kReadLimit);
    std::size_t length = std::fread(buffer.get(), 1, kReadLimit, file.get());
    // The error flag must be taken before reset closes the file.
    bool failed = std::ferror(file.get()) != 0;
    file.reset();
    check_exception_format(!failed && length > 0, EXC_general, "Failure reading file: %s", name);
    check_exception_format(length <= kMaxPatientRecordFileSize, EXC_general,
                           "Not a valid patient record file: %s (longer than %zu bytes)", name,
                           kMaxPatientRecordFileSize);
    const char* problem = Arecord::image_problem(buffer.get(), length);
    check_exception_format(problem == nullptr, EXC_general,
                           "Not a valid patient record file: %s (%s)", name, problem);
    // A valid header's total size is at most the bytes available; more bytes are trailing.
    std::size_t total = get_be16(buffer.get() + kTotalSizeByte);
    // A default-shape record of 15014 bytes in a 15015-byte file is refused here.
    check_exception_format(length == total, EXC_general,
                           "Not a valid patient record file: %s (longer than the size its "
                           "header gives)",
                           name);
    // The layout check needs an Arecord, so it runs on a scratch copy and a bad layout never
    // reaches out.
    auto rec = std::make_unique<Arecord>();
    rec->assign_image(buffer.get(), length);
    std::string layout = patient_layout_problem(*rec);
    check_exception_format(layout.empty(), EXC_general, "Not a valid patient record file: %s (%s)",
                           name, layout.c_str());
    out.assign_image(buffer.get(), length);
}

}  // namespace talvo
