// Printing a full chart of the sample template to a text file, against copying the same
// bytes to a file the same way (temporary name, rename into place).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "printout/print_patient_record.h"
#include "records/arecord.h"
#include "records/patient_record.h"
#include "platform/atomic_file.h"
#include "templates/appdefinition.h"
#include "templates/field_record.h"
#include "templates/field_types.h"

namespace {

using namespace talvo;

// The template: the sample emergency template when it is there, else the largest printout
// fixture.
std::string template_path() {
    std::string er = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
    if (std::filesystem::exists(er)) {
        return er;
    }
    return std::string(TALVO_FIXTURES_DIR) + "/printout/chart_walk.txt";
}

// The hand-outs of a field in dbid order: 'b' a bit, 's' a string, 'L' a location block.
std::string storage_of(const Arecord& field) {
    std::int32_t type = field_record::type(field);
    if (type != FLDTYPE_composite) {
        const FieldKindInfo* info = field_type_of_code(type);
        return info != nullptr ? info->storage : "";
    }
    std::string storage;
    for (std::int32_t s = 0; s < field_record::num_subfields(field); ++s) {
        const FieldKindInfo* info = subfield_kind_of_code(field_record::subfield_kind(field, s));
        if (info != nullptr) {
            storage += info->storage;
        }
    }
    return storage;
}

// A chart in which every field says something: each field's first bit set, every string
// holding a short value, two locations marked in every body-location block.
void make_full_record(const Anappdefinition& app, Arecord& rec) {
    const std::uint16_t first_bit = 160;
    const std::uint16_t first_string = 140;
    rec.partition(10, first_bit + static_cast<std::uint32_t>(app.numBitsRequired),
                  first_string + static_cast<std::uint32_t>(app.numStringsRequired), 8192, 0);
    rec.set_layout_version(1);
    rec.set_int16(kChiefComplaintSlot, 1);
    rec.set_int32(kTemplateTimestampSlot, app.timeStamp);
    rec.set_int16(kFirstFieldBitSlot, first_bit);
    rec.set_int16(kFirstFieldStringSlot, first_string);
    rec.set_int16(kRecordFormatVersionSlot, 2);
    rec.set_bit(kMaleBit, 1);
    rec.set_string(kPatientNameString, "DOE JOHN");
    rec.set_string(kPatientAgeString, "42");
    rec.set_string(kIdText1String, "ID1");
    rec.set_string(kIdText2String, "ID2");
    rec.set_string(kMedicalRecordNumberString, "A-77");
    rec.set_string(kFirstNoteString + 1, "seen with family");
    for (std::int32_t n = 1; n <= app.numFields; ++n) {
        const Arecord& field = *app.arrFieldRecords[static_cast<std::size_t>(n)]->record;
        std::string storage = storage_of(field);
        bool first_bit_of_field = true;
        for (std::size_t i = 0; i < storage.size(); ++i) {
            std::int32_t index = static_cast<std::int32_t>(i);
            switch (storage[i]) {
                case 'b':
                    if (first_bit_of_field) {
                        rec.set_bit(field_record::dbid(field, index, first_bit), 1);
                        first_bit_of_field = false;
                    }
                    break;
                case 's':
                    rec.set_string(field_record::dbid(field, index, first_string), "value");
                    break;
                default: {
                    std::int32_t block = field_record::dbid(field, index, first_bit);
                    rec.set_bit(block + 16, 1);
                    rec.set_bit(block + 72, 1);
                }
            }
        }
    }
}

struct Chart {
    Chart() {
        app.build(template_path().c_str());
        make_full_record(app, rec);
        char pattern[] = "/tmp/talvo-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = dir + "/DOE JOHN ID1 ID2.txt";
        copy_path = dir + "/copy.txt";
    }
    ~Chart() { std::filesystem::remove_all(dir); }

    Anappdefinition app;
    Arecord rec;
    std::string dir;
    std::string path;
    std::string copy_path;
};

Chart& chart() {
    static Chart the_chart;  // its directory is removed at exit
    return the_chart;
}

void BM_PrintChartToTextFile(benchmark::State& state) {
    Chart& c = chart();
    for (auto _ : state) {
        print_patient_record_to(c.rec, c.app, c.path.c_str(), false);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(c.path));
    state.counters["charts_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintChartToTextFile)->Unit(benchmark::kMicrosecond);

void BM_CopySameBytes(benchmark::State& state) {
    Chart& c = chart();
    print_patient_record_to(c.rec, c.app, c.path.c_str(), false);
    std::ifstream in(c.path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    for (auto _ : state) {
        AtomicFile file;
        if (!file.open(c.copy_path) || !file.write(bytes.data(), bytes.size()) ||
            !file.commit(false)) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
