// Printing a full chart of the sample template to a text file, against copying the same
// bytes to a file the same way (temporary name, rename into place), and printing the same
// chart on the printer as a PDF file (TALVO_PRINT_TO_PDF): drawing every page with cairo,
// measuring in the printer fonts and writing the PDF. Each is run 9 times; the median is the
// figure per chart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "handheld/chart_description.h"
#include "platform/atomic_file.h"
#include "printout/print_patient_record.h"
#include "records/arecord.h"
#include "records/patient_record.h"
#include "templates/appdefinition.h"
#include "templates/field_record.h"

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

// A chart in which every field says something: each field's first bit set, every string
// holding a short value, two locations marked in every body-location block.
void make_full_record(const Anappdefinition& app, Arecord& rec) {
    ChartDescription chart;
    if (Status parsed =
            parse_chart_description("NAME = DOE JOHN\nAGE = 42\nID1 = ID1\nID2 = ID2\nMRN = A-77\n"
                                    "SEX = male\nCHIEF COMPLAINT = 1\nNOTE 1 = seen with family\n",
                                    chart);
        !parsed) {
        std::fprintf(stderr, "print_bench: %s\n", parsed.message().c_str());
        std::exit(1);
    }
    for (std::int32_t n = 1; n <= app.numFields; ++n) {
        std::string storage =
            field_record::storage(*app.arrFieldRecords[static_cast<std::size_t>(n)]->record);
        ChartFieldValues field{0, n, {}};
        bool first_bit_of_field = true;
        for (char kind : storage) {
            field.values.push_back(kind == 's'          ? "value"
                                   : kind == 'L'        ? "16, 72"
                                   : first_bit_of_field ? "1"
                                                        : "0");
            first_bit_of_field = first_bit_of_field && kind != 'b';
        }
        chart.fields.push_back(field);
    }
    if (Status made = make_chart_record(chart, app, rec); !made) {
        std::fprintf(stderr, "print_bench: %s\n", made.message().c_str());
        std::exit(1);
    }
}

struct Chart {
    Chart() {
        app.build(template_path().c_str());
        make_full_record(app, rec);
        char pattern[] = "/tmp/talvo-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = dir + "/DOE JOHN ID1 ID2.txt";
        pdf_dir = dir + "/pdf";
        std::filesystem::create_directory(pdf_dir);
        copy_path = dir + "/copy.txt";
    }
    ~Chart() { std::filesystem::remove_all(dir); }

    Anappdefinition app;
    Arecord rec;
    std::string dir;
    std::string path;
    std::string copy_path;
    std::string pdf_dir;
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
BENCHMARK(BM_PrintChartToTextFile)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_PrintChartToPdf(benchmark::State& state) {
    Chart& c = chart();
    ::setenv("TALVO_PRINT_TO_PDF", c.pdf_dir.c_str(), 1);
    for (auto _ : state) {
        print_patient_record_to(c.rec, c.app, "", true);
    }
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(c.pdf_dir + "/DOE JOHN ID1 ID2.pdf"));
    state.counters["charts_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintChartToPdf)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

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
