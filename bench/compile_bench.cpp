// Compiling the largest template the limits allow, against the floor that any compile of it
// must pay: eight plain line-by-line reads of the same file with the template line reader (a
// compile reads the file once per pass, eight passes). Prints the medians, their ratio and the
// process's peak resident memory. Targets: at most 3 times the floor, under 150 ms, under
// 64 MiB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "../tests/common/largest_template.h"
#include "median_reporter.h"
#include "platform/unique_file.h"
#include "support/dsstring.h"
#include "templates/appdefinition.h"

namespace {

std::string g_template_path;

void BM_CompileLargestTemplate(benchmark::State& state) {
    for (auto _ : state) {
        talvo::Anappdefinition app;
        app.build(g_template_path.c_str());
        benchmark::DoNotOptimize(app.numFields);
    }
}

void BM_EightPlainReads(benchmark::State& state) {
    for (auto _ : state) {
        long lines = 0;
        for (int pass = 0; pass < 8; ++pass) {
            talvo::UniqueFile file;
            talvo::open_file(g_template_path.c_str(), "r", file);
            talvo::dsstring line;
            while (line.read_line(file.get())) {
                ++lines;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
}

BENCHMARK(BM_CompileLargestTemplate)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(BM_EightPlainReads)->Unit(benchmark::kMillisecond)->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
    g_template_path = (std::filesystem::temp_directory_path() /
                       ("talvo-largest-" + std::to_string(::getpid()) + ".txt"))
                          .string();
    if (!talvo::testing_support::write_largest_template(g_template_path)) {
        std::fprintf(stderr, "cannot write %s\n", g_template_path.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove(g_template_path);

    double compile = reporter.medians["BM_CompileLargestTemplate"];
    double floor = reporter.medians["BM_EightPlainReads"];
    if (compile > 0 && floor > 0) {
        std::printf("median compile %.2f ms, floor %.2f ms, ratio %.2f\n", compile, floor,
                    compile / floor);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
