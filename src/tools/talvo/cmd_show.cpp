// talvo show RECORD.pat [--json]: the patient data of a patient-record file. Reads only the
// named file: no configuration, no install directory, no trace.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/windows1252.h"
#include "records/arecord.h"
#include "records/patient_record.h"
#include "support/dsstring.h"
#include "support/failure.h"
#include "support/file_helpers.h"
#include "tools/talvo/commands.h"

namespace talvo::tools {
namespace {

// Which fixed slots the record's shape holds; a record too small for one shows it absent.
bool has_int16(const Arecord& rec, std::int32_t n) {
    // Slots count from 0, so slot n is held when n is below the count: a record with 10 values has
    // slots 0 to 9. read_patient_data uses this check and the two below to decide which readers it
    // may call.
    return n < rec.num_int16s();
}
bool has_bit(const Arecord& rec, std::int32_t n) {
    return n < rec.num_bits();
}
bool has_string(const Arecord& rec, std::int32_t n) {
    return n < rec.num_strs();
}

// Everything show prints, read once from the record.
struct PatientData {
    // An unset optional means the record has no such slot, while a set but empty string means the
    // slot is there and blank. Both printers keep the two cases apart.
    std::optional<std::string> name, id1, id2, age, mrn;
    std::optional<std::string> age_unit, sex;
    std::optional<std::int32_t> chief_complaint, format_version;
    std::optional<std::uint32_t> timestamp;
    std::optional<std::string> local_time;  // empty when the stamp has no local time
    std::uint16_t layout_version = 0;
    // These three are set together or not at all, so testing first_bit is enough before using the
    // other two.
    std::optional<std::uint16_t> first_bit, third_value, first_string;
    // number is the note's position counted from 0, not its place in the list; notes with nothing
    // to show are left out, so the numbers can have gaps.
    struct Note {
        std::int32_t number;
        std::string text;
        bool space_requested;
    };
    std::vector<Note> notes;
};

// The slot is checked before reader runs, and the characters are copied so the result outlives the
// record. n serves only the check: the reader passed in must read that same slot.
std::optional<std::string> text_of(const Arecord& rec, std::int32_t n,
                                   const char* (*reader)(const Arecord&)) {
    if (!has_string(rec, n)) {
        return std::nullopt;
    }
    return std::string(reader(rec));
}

// Copies all that the printers need, so neither of them touches the record. Slots are checked
// before they are read, except that the older layout skips the check for the field data positions
// and the medical record number.
PatientData read_patient_data(const Arecord& rec) {
    PatientData data;
    data.name = text_of(rec, kPatientNameString, patient_name);
    data.id1 = text_of(rec, kIdText1String, id_text_1);
    data.id2 = text_of(rec, kIdText2String, id_text_2);
    data.age = text_of(rec, kPatientAgeString, patient_age);
    if (has_bit(rec, kAgeInDaysBit)) {
        // Months are asked about first, so they win over days if both answers are true; years is
        // what remains when neither is.
        data.age_unit = age_in_months(rec) ? "months" : age_in_days(rec) ? "days" : "years";
    }
    if (has_bit(rec, kMaleBit)) {
        data.sex = is_male(rec) ? "male" : "female";
    }
    if (has_int16(rec, kChiefComplaintSlot)) {
        data.chief_complaint = chief_complaint_number(rec);
    }
    // The stamp fills two 16-bit slots, so checking for the later one covers both.
    if (has_int16(rec, kTemplateTimestampSlot + 1)) {
        data.timestamp = template_timestamp(rec);
        // If time_string throws an Anexception, the number read above is kept, an empty string
        // marks the missing local time, and the rest of the record is still shown.
        try {
            dsstring text;
            time_string(*data.timestamp, text);
            data.local_time = text.c_str();
        } catch (const Anexception&) {
            data.local_time = "";
        }
    }
    if (has_int16(rec, kRecordFormatVersionSlot)) {
        data.format_version = record_format_version(rec);
    }
    data.layout_version = rec.layout_version();
    bool old = rec.layout_version() == kOldLayoutVersion;
    // In the older layout the three readers are called whatever the slot count is; otherwise the
    // slot of the first field string must be there.
    if (old || has_int16(rec, kFirstFieldStringSlot)) {
        data.first_bit = first_field_bit(rec);
        data.third_value = third_layout_value(rec);
        data.first_string = first_field_string(rec);
    }
    if (old || has_string(rec, kMedicalRecordNumberString)) {
        data.mrn = medical_record_number(rec);
    }
    for (std::int32_t k = 0; k < kNoteCount; ++k) {
        // A missing string slot counts as empty text, and in the next statement && keeps
        // note_requested from being called for a missing bit. Such a note then fails the test
        // below and is dropped without an error.
        std::string text =
            has_string(rec, kFirstNoteString + k) ? note_text(rec, k) : std::string();
        bool requested = has_bit(rec, kFirstNoteBit + k) && note_requested(rec, k);
        if (!text.empty() || requested) {
            data.notes.push_back({k, text, requested});
        }
    }
    return data;
}

// Texts are bytes without an encoding: printable ASCII stays, a backslash is doubled and
// every other byte is written as \xNN.
std::string escaped(const std::string& text) {
    std::string out;
    // The loop variable must be unsigned. With a signed char, byte 0xE9 would be negative and %02X
    // would print it as FFFFFFE9 instead of E9. As it is, the bytes 41 5C E9 come out as A, two
    // backslashes and \xE9.
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 32 && c <= 126) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void print_line(const char* label, const std::string& value) {
    // An empty value prints the bare label, without the padding that the width of 22 would leave
    // at the end of the line. That width fits the longest label, "Medical record number:",
    // exactly.
    if (value.empty()) {
        std::printf("%s\n", label);
    } else {
        std::printf("%-22s %s\n", label, value.c_str());
    }
}

std::string or_absent(const std::optional<std::string>& text) {
    // The marker is added after escaping and only for an unset value; a blank slot gives an empty
    // string, which print_line shows as the label alone.
    return text ? escaped(*text) : std::string("(not in record)");
}

template <typename T>
std::string number_or_absent(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string("(not in record)");
}

void print_text(const PatientData& data) {
    print_line("Patient name:", or_absent(data.name));
    print_line("Identification 1:", or_absent(data.id1));
    print_line("Identification 2:", or_absent(data.id2));
    std::string age = or_absent(data.age);
    // The space goes in only when there is an age to separate from the unit: "42" becomes "42
    // years", while a blank age gives just "years".
    if (data.age_unit) {
        age += (age.empty() ? "" : " ") + *data.age_unit;
    }
    print_line("Age:", age);
    print_line("Sex:", data.sex ? *data.sex : "(not in record)");
    std::string complaint = number_or_absent(data.chief_complaint);
    // The optional is tested before its value, so an absent number stays "(not in record)". A
    // stored 0 prints as "0 (none assigned)".
    if (data.chief_complaint && *data.chief_complaint <= 0) {
        complaint += " (none assigned)";
    }
    print_line("Chief complaint:", complaint);
    std::string stamp = number_or_absent(data.timestamp);
    // local_time is set only along with timestamp, so this suffix always follows a number and
    // never the absent marker.
    if (data.local_time) {
        stamp += data.local_time->empty() ? " (no local time)" : " (" + *data.local_time + ")";
    }
    print_line("Template time stamp:", stamp);
    print_line("Format version:", number_or_absent(data.format_version));
    print_line("Layout version:",
               std::to_string(data.layout_version) +
                   (data.layout_version == kOldLayoutVersion ? " (older layout)" : " (current)"));
    // The values dereferenced here were filled in the same branch as first_bit, so none of them
    // can be unset.
    if (data.first_bit) {
        print_line("Field data begins at:", "bit " + std::to_string(*data.first_bit) + ", string " +
                                                std::to_string(*data.first_string) +
                                                " (third layout value " +
                                                std::to_string(*data.third_value) + ")");
    } else {
        print_line("Field data begins at:", "(not in record)");
    }
    std::string mrn = or_absent(data.mrn);
    // The layout decides first because read_patient_data sets mrn for older records too, and that
    // value must not be shown. The plain "(none)" is left for a current record whose slot is
    // blank.
    if (data.layout_version == kOldLayoutVersion) {
        mrn = "(none in the older layout)";
    } else if (data.mrn && data.mrn->empty()) {
        mrn = "(none)";
    }
    print_line("Medical record number:", mrn);
    if (data.notes.empty()) {
        print_line("Notes:", "(none)");
        return;
    }
    // This counts the notes that were kept, not the kNoteCount places the loop went through.
    print_line("Notes:", std::to_string(data.notes.size()));
    for (const PatientData::Note& note : data.notes) {
        std::string line = "  note " + std::to_string(note.number) + ":";
        if (!note.text.empty()) {
            line += " \"" + escaped(note.text) + "\"";
        }
        if (note.space_requested) {
            // A note without text is in the list only because space was requested, so the line
            // never ends at the colon. With both, it reads like: note 2: "abc", space requested.
            line += note.text.empty() ? " space requested" : ", space requested";
        }
        std::printf("%s\n", line.c_str());
    }
}

// A JSON string holding the text's bytes, each byte as the code point of its value: bytes
// above 126 come out as \u00XX, so the output stays valid (ASCII) JSON.
// Texts in a record are Windows-1252 bytes; JSON holds UTF-8.
nlohmann::json json_text(const std::string& text) {
    // The conversion has to come before the text is stored, since dump() throws on a string that
    // is not valid UTF-8, and a lone byte such as 0xE9 is not.
    return windows1252_to_utf8(text);
}

nlohmann::json json_text(const std::optional<std::string>& text) {
    // An absent slot becomes null and a blank one becomes "". The dereferenced text is a
    // std::string, so this calls the overload above and not itself.
    return text ? json_text(*text) : nlohmann::json(nullptr);
}

template <typename T>
nlohmann::json json_number(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

void print_json(const PatientData& data) {
    // ordered_json keeps keys in the order they are inserted, so the assignments below fix the
    // order of the output.
    nlohmann::ordered_json out;
    out["patient_name"] = json_text(data.name);
    out["id_text_1"] = json_text(data.id1);
    out["id_text_2"] = json_text(data.id2);
    out["age"] = json_text(data.age);
    out["age_unit"] = json_text(data.age_unit);
    out["sex"] = json_text(data.sex);
    out["chief_complaint_number"] = json_number(data.chief_complaint);
    out["template_timestamp"] = json_number(data.timestamp);
    // Both an absent stamp and one without a local time give null here; template_timestamp tells
    // them apart, being null only in the first case.
    out["template_time"] = (data.local_time && !data.local_time->empty())
                               ? nlohmann::json(*data.local_time)
                               : nlohmann::json(nullptr);
    out["record_format_version"] = json_number(data.format_version);
    out["layout_version"] = data.layout_version;
    out["first_field_bit"] = json_number(data.first_bit);
    out["first_field_string"] = json_number(data.first_string);
    out["third_layout_value"] = json_number(data.third_value);
    // Null covers the older layout as well as a missing slot; a blank number in a current record
    // comes out as "".
    out["medical_record_number"] =
        data.layout_version == kOldLayoutVersion ? nlohmann::json(nullptr) : json_text(data.mrn);
    nlohmann::ordered_json notes = nlohmann::ordered_json::array();
    for (const PatientData::Note& note : data.notes) {
        nlohmann::ordered_json item;
        item["note"] = note.number;
        item["text"] = json_text(note.text);
        item["space_requested"] = note.space_requested;
        notes.push_back(item);
    }
    out["notes"] = notes;
    std::printf("%s\n", out.dump(2, ' ', true).c_str());
}

}  // namespace

int cmd_show(int argc, char** argv) {
    const Command& self = command_named("show");
    ParsedArgs args = parse_args(argc, argv, {"--json"}, {});
    if (args.version) {
        return print_version("talvo");
    }
    if (args.help) {
        std::printf(
            "usage: talvo %s\n\n%s.\n"
            "Prints the name, identification texts, age and unit, sex, chief complaint number,\n"
            "template time stamp (number and local time), format and layout version, where the\n"
            "field data begins, medical record number and notes. The file is checked first:\n"
            "one that is not a whole, valid record is refused (exit status 1).\n"
            "Texts are bytes: in the text form a byte outside 32..126 is shown as \\xNN and a\n"
            "backslash as \\\\; --json prints a JSON object whose strings hold each byte as\n"
            "the code point of its value (bytes above 126 as \\u00XX).\n",
            self.synopsis, self.summary);
        return kExitOk;
    }
    if (!args.error.empty()) {
        return usage_error(self, args.error);
    }
    if (args.operands.size() != 1) {
        return usage_error(self, "expected one RECORD.pat");
    }
    auto record = std::make_unique<Arecord>();
    // No result is checked: an Anexception or Anassertion_failure passes to run_guarded, which
    // reports it and returns kExitFailure. The record is read completely before the first line is
    // printed, so such a failure leaves no partial output.
    read_patient_record_file(args.operands[0].c_str(), *record);
    PatientData data = read_patient_data(*record);
    if (args.has("--json")) {
        print_json(data);
    } else {
        print_text(data);
    }
    return kExitOk;
}

}  // namespace talvo::tools
