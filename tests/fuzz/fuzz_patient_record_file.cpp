// Fuzzes the patient-record file reader: any bytes are written to a .pat file and read back.
// A file may be refused (with its message), but one that is taken must be readable through
// every typed reader without reading outside the record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "records/arecord.h"
#include "records/patient_record.h"
#include "support/dsstring.h"
#include "support/failure.h"

namespace {

// Runs fn; a failed check (a record too small for a slot) is an expected outcome.
template <typename Fn>
void tolerate_failed_checks(Fn&& fn) {
    try {
        fn();
    } catch (const talvo::Anassertion_failure&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    talvo::fuzzing::install_silent_message_box();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = talvo::fuzzing::write_input_file(data, size);

    auto record = std::make_unique<talvo::Arecord>();
    try {
        talvo::read_patient_record_file(path.c_str(), *record);
    } catch (const talvo::Anexception&) {
        return 0;
    }
    // A record that was taken is exactly the file's bytes.
    if (record->total_size() != size || std::memcmp(record->image(), data, size) != 0) {
        std::abort();
    }
    const talvo::Arecord& rec = *record;
    std::size_t sink = 0;
    tolerate_failed_checks([&] { sink += std::strlen(talvo::patient_name(rec)); });
    tolerate_failed_checks([&] { sink += std::strlen(talvo::patient_age(rec)); });
    tolerate_failed_checks([&] { sink += std::strlen(talvo::id_text_1(rec)); });
    tolerate_failed_checks([&] { sink += std::strlen(talvo::id_text_2(rec)); });
    tolerate_failed_checks([&] { sink += std::strlen(talvo::medical_record_number(rec)); });
    tolerate_failed_checks([&] { sink += talvo::is_male(rec) + talvo::age_in_months(rec); });
    tolerate_failed_checks([&] { sink += talvo::age_in_days(rec); });
    tolerate_failed_checks(
        [&] { sink += static_cast<std::size_t>(talvo::chief_complaint_number(rec)); });
    tolerate_failed_checks([&] { sink += talvo::template_timestamp(rec); });
    tolerate_failed_checks(
        [&] { sink += static_cast<std::size_t>(talvo::record_format_version(rec)); });
    tolerate_failed_checks([&] {
        sink += talvo::first_field_bit(rec) + talvo::first_field_string(rec) +
                talvo::third_layout_value(rec);
    });
    for (std::int32_t k = 0; k < talvo::kNoteCount; ++k) {
        tolerate_failed_checks([&] { sink += std::strlen(talvo::note_text(rec, k)); });
        tolerate_failed_checks([&] { sink += talvo::note_requested(rec, k); });
    }
    tolerate_failed_checks([&] {
        talvo::dsstring name;
        talvo::build_patient_record_file_name(rec, name);
        sink += static_cast<std::size_t>(name.length());
    });
    return sink == static_cast<std::size_t>(-1) ? 1 : 0;
}
