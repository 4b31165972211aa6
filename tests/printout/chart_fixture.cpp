#include "chart_fixture.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "printout/print_patient_record.h"
#include "templates/field_record.h"
#include "templates/field_types.h"

namespace talvo::testing_support {
namespace {

void set_field_values(const Anappdefinition& app, std::int32_t number,
                      const std::vector<std::string>& values, Arecord& rec) {
    const Arecord& field = *app.arrFieldRecords.at(static_cast<std::size_t>(number))->record;
    std::string storage = field_record::storage(field);
    if (values.size() > storage.size()) {
        throw std::invalid_argument("too many values for field " + std::to_string(number));
    }
    std::int32_t bit_base = first_field_bit(rec);
    std::int32_t string_base = first_field_string(rec);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int32_t index = static_cast<std::int32_t>(i);
        const std::string& value = values[i];
        switch (storage[i]) {
            case 'b':
                rec.set_bit(field_record::dbid(field, index, bit_base), value == "1" ? 1 : 0);
                break;
            case 's':
                rec.set_string(field_record::dbid(field, index, string_base), value.c_str());
                break;
            default: {
                std::int32_t first = field_record::dbid(field, index, bit_base);
                std::stringstream list(value);
                std::string location;
                while (std::getline(list, location, ',')) {
                    rec.set_bit(first + std::atoi(location.c_str()), 1);
                }
            }
        }
    }
}

}  // namespace

std::string template_preamble() {
    return "VKTIMESTAMP = 931234567\n"
           "BEGIN CCCAT = Head\n"
           "BEGIN CC = Headache\n"
           "BEGIN CC = Migraine\n"
           "BEGIN CCCAT = Chest\n"
           "BEGIN CC = Chest pain\n"
           "END CCDEFS\n"
           "AGE RANGE INFANT MAX MONTHS = 23\n"
           "AGE RANGE CHILD MIN YEARS = 2\n"
           "AGE RANGE CHILD MAX YEARS = 12\n"
           "AGE RANGE ADULT MIN YEARS = 13\n";
}

std::string field_block(const std::string& lines) {
    return "BEGIN FIELD\n" + lines + "END FIELD\n";
}

std::string one_subsection_template(const std::vector<std::string>& fields) {
    std::string text =
        template_preamble() + "BEGIN SECTION = HISTORY\nBEGIN SUBSECTION = General\n";
    for (const std::string& field : fields) {
        text += field_block(field);
    }
    return text + "END SUBSECTION\nEND SECTION\n";
}

std::unique_ptr<Anappdefinition> compile_template_text(const TempDir& dir,
                                                       const std::string& text) {
    std::string path = dir.file("template.txt");
    write_file(path, text);
    auto app = std::make_unique<Anappdefinition>();
    app->build(path.c_str());
    return app;
}

void make_chart_record(const PatientSample& sample, const Anappdefinition& app,
                       const FieldValues& values, Arecord& rec) {
    bool old_layout = sample.layout_version == kOldLayoutVersion;
    std::uint32_t first_bit = old_layout ? kOldLayoutFirstFieldBit : sample.first_bit;
    std::uint32_t first_string = old_layout ? kOldLayoutFirstFieldString : sample.first_string;
    std::uint32_t bits = first_bit + static_cast<std::uint32_t>(app.numBitsRequired);
    std::uint32_t strings = first_string + static_cast<std::uint32_t>(app.numStringsRequired);
    rec.partition(10, bits < 160 ? 160 : bits, strings < 140 ? 140 : strings, 4096, 0);
    rec.set_layout_version(sample.layout_version);
    rec.set_int16(kChiefComplaintSlot, sample.chief_complaint);
    rec.set_int32(kTemplateTimestampSlot, static_cast<std::int32_t>(sample.timestamp));
    if (!old_layout) {
        rec.set_int16(kFirstFieldBitSlot, sample.first_bit);
        rec.set_int16(kThirdLayoutValueSlot, sample.third_value);
        rec.set_int16(kFirstFieldStringSlot, sample.first_string);
        rec.set_string(kMedicalRecordNumberString, sample.mrn.c_str());
    }
    rec.set_int16(kRecordFormatVersionSlot, sample.format_version);
    rec.set_bit(kMaleBit, sample.male);
    rec.set_bit(kAgeInMonthsBit, sample.months);
    rec.set_bit(kAgeInDaysBit, sample.days);
    rec.set_string(kPatientNameString, sample.name.c_str());
    rec.set_string(kPatientAgeString, sample.age.c_str());
    rec.set_string(kIdText1String, sample.id1.c_str());
    rec.set_string(kIdText2String, sample.id2.c_str());
    for (const auto& [k, text] : sample.notes) {
        rec.set_string(kFirstNoteString + k, text.c_str());
    }
    for (std::int32_t k : sample.note_space) {
        rec.set_bit(kFirstNoteBit + k, 1);
    }
    for (const auto& [number, field_values] : values) {
        set_field_values(app, number, field_values, rec);
    }
}

std::string print_to_text(const TempDir& dir, const Arecord& rec, const Anappdefinition& app) {
    std::string path = dir.file("printout.txt");
    print_patient_record_to(rec, app, path.c_str(), false);
    return read_file(path);
}

std::string subsection_text(const std::string& printout) {
    const std::string heading = "HISTORY - General\n-----------------\n";
    const std::string trailer = "\n    \n    Reviewed and approved by:";
    std::size_t start = printout.find(heading);
    if (start == std::string::npos) {
        return "";
    }
    start += heading.size();
    std::size_t end = printout.find(trailer, start);
    if (end == std::string::npos) {
        return printout.substr(start);
    }
    std::string text = printout.substr(start, end - start);
    if (text.rfind("    ", 0) == 0) {
        text.erase(0, 4);
    }
    if (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace talvo::testing_support
