// `talvo compile` of the largest template as a whole process (start-up, page faults, exit
// included), beside a small C program that only reads the same file eight times with fgets,
// the floor that any eight-pass compile pays. Prints both medians, their ratio and the
// compile's peak resident memory. Targets: at most 3 times the floor, under 16 MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../tests/common/largest_template.h"
#include "median_reporter.h"

extern char** environ;

namespace {

std::string g_template_path;
long g_compile_peak_kib = 0;

// Runs argv with standard output and error discarded; the child's peak RSS in KiB.
long run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return usage.ru_maxrss;
}

void BM_TalvoCompileProcess(benchmark::State& state) {
    for (auto _ : state) {
        long peak = run({TALVO_CLI, "compile", g_template_path});
        g_compile_peak_kib = std::max(g_compile_peak_kib, peak);
    }
}

void BM_EightReadsProcess(benchmark::State& state) {
    for (auto _ : state) {
        run({TALVO_EIGHT_READS, g_template_path});
    }
}

BENCHMARK(BM_TalvoCompileProcess)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(BM_EightReadsProcess)->Unit(benchmark::kMillisecond)->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/talvo-compile-process-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_template_path = std::string(dir) + "/largest.txt";
    if (!talvo::testing_support::write_largest_template(g_template_path)) {
        std::fprintf(stderr, "cannot write %s\n", g_template_path.c_str());
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double compile = reporter.medians["BM_TalvoCompileProcess"];
    double floor = reporter.medians["BM_EightReadsProcess"];
    if (floor > 0) {
        std::printf(
            "\ntalvo compile %.2f ms, eight plain reads %.2f ms: ratio %.2f (target <= 3)\n",
            compile, floor, compile / floor);
    }
    std::printf("peak resident memory of talvo compile: %.1f MiB (target < 16)\n",
                static_cast<double>(g_compile_peak_kib) / 1024.0);
    std::filesystem::remove_all(dir);
    return 0;
}
