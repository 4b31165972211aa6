// A HotSync of 498 modified records with PrintToFile over a real link against the same
// HotSync from a handheld folder: the conduit loaded by dlopen over libtalvosync.so, the
// handheld's end (the directory answering DLP requests) in a thread of this process. Over
// loopback NetSync the target is at most 1.5 times the folder's time. Over a pseudo-terminal
// with the serial stack at 115200 bps, the records' bytes per second are reported against
// what the line could carry; a pseudo-terminal does not pace its bytes, so the figure shows
// the protocols' own cost, not a cradle's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "handheld/chart_description.h"
#include "handheld/conduit_api.h"
#include "handheld/handheld_responder.h"
#include "handheld/palm_database.h"
#include "handheld/sync_manager.h"
#include "link/hotsync_link.h"
#include "platform/shared_library.h"
#include "records/patient_record.h"
#include "templates/appdefinition.h"

namespace {

using namespace talvo;
namespace fs = std::filesystem;

constexpr int kRecords = 498;
constexpr std::uint8_t kDirty = 0x40;
// Handed to TalvoSyncAttachLink for both transports, and the basis of the line_bytes_per_second
// counter.
constexpr std::uint32_t kLineRate = 115200;
const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
const std::string kChart = std::string(TALVO_FIXTURES_DIR) + "/charts/er_history_male_years.chart";

// The temporary folder tree and the test data that all the benchmarks share. The constructor does
// the slow work once (compiling the template, building the records), and reset() then only
// rewrites files from what is held here.
struct Desktop {
    fs::path root;
    std::string install;
    std::string records;
    std::string printouts;
    std::string handheld;
    PalmDatabase patients;
    // Sum of the record sizes for one sync. sync_over multiplies it by the iteration count to get
    // a rate.
    std::uint64_t record_bytes = 0;

    Desktop() {
        // The process id keeps two runs at the same time apart. Anything already under that name
        // is removed first.
        root = fs::temp_directory_path() / ("talvo-link-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        // Paths below are joined by plain concatenation, so the desktop folders end in a slash,
        // while handheld has none and reset() adds it.
        install = (root / "desktop").string() + "/";
        records = install + "records/";
        printouts = install + "printouts/";
        handheld = (root / "handheld").string();
        // Creating records/ also creates the install folder above it, which must exist before
        // voskari.ini can be opened for writing.
        for (const std::string& dir : {records, printouts, install + "archive", handheld}) {
            fs::create_directories(dir);
        }
        std::FILE* ini = std::fopen((install + "voskari.ini").c_str(), "w");
        std::fprintf(ini,
                     "[VOSKARI]\nCurrentAppDefFile=%s\nPatientRecordDir=%s\nPrintoutDir=%s\n"
                     "TemplateArchiveDir=%sarchive/\nUploadModifiedRecords=1\nPrintToFile=1\n",
                     kTemplate.c_str(), records.c_str(), printouts.c_str(), install.c_str());
        std::fclose(ini);

        Anappdefinition app;
        app.build(kTemplate.c_str());
        ChartDescription chart;
        Arecord seed;
        if (!read_chart_description_file(kChart.c_str(), chart) ||
            !make_chart_record(chart, app, seed)) {
            std::abort();
        }
        patients.name = "MD-pat0-Vsk1";
        patients.creator = four_char_code("Vsk1");
        patients.type = four_char_code("Pat0");
        for (int i = 0; i < kRecords; ++i) {
            // Each record starts from a fresh copy of the seed and differs only in its name,
            // PATIENT 0 to PATIENT 497. The name is set before compact(), and the image and size
            // are read after it, so the stored bytes and the sum in record_bytes describe the same
            // final record.
            Arecord rec = seed;
            rec.set_string(kPatientNameString, ("PATIENT " + std::to_string(i)).c_str());
            rec.compact();
            patients.records.push_back(PalmRecord{kDirty,
                                                  static_cast<std::uint32_t>(i + 1),
                                                  {rec.image(), rec.image() + rec.total_size()}});
            record_bytes += rec.total_size();
        }
        // The ids given above run from 1 to 498, so the seed is 499, the first unused one.
        patients.unique_id_seed = kRecords + 1;
        ::setenv("TALVO_INSTALL_DIR", install.c_str(), 1);
        ::setenv("TALVO_ANSWERS", "no", 1);
    }
    ~Desktop() { fs::remove_all(root); }

    // A fresh handheld with every record marked modified, and empty desktop folders.
    void reset() const {
        if (!write_palm_database(handheld + "/MD-pat0-Vsk1.pdb", patients)) {
            std::abort();
        }
        for (const std::string& dir : {records, printouts}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
    }
};

// Built on the first call and kept until exit. Each benchmark calls this before its loop, so the
// set-up is not timed, and later calls reuse the same folders.
Desktop& desktop() {
    static Desktop d;
    return d;
}

// Runs the conduit's sync over whatever the Sync Manager is attached to.
bool run_conduit() {
    // The library is loaded and unloaded for each sync, so both count in the measured time.
    SharedLibrary conduit;
    if (!conduit.load(TALVO_CONDUIT)) {
        return false;
    }
    auto open = reinterpret_cast<OpenConduitFn>(conduit.symbol("OpenConduit"));
    ConduitSyncProperties properties{eFast};
    std::int32_t result = open(nullptr, &properties);
    // The pointer in open leads into the library, so it must not be called after this.
    conduit.unload();
    return result == 0;
}

// The handheld's end on fd: answers until the desktop ends the sync or the link ends.
void serve_handheld(UniqueFd fd, LinkTransport transport, const std::string& dir) {
    LinkOptions options;
    std::unique_ptr<HandheldLink> link;
    HandheldResponder responder;
    if (!responder.attach(dir) ||
        !HandheldLink::open(std::move(fd), "handheld", transport, options, link)) {
        return;
    }
    // ended() is tested only after an answer has gone out, so the request that ends the sync still
    // gets its reply.
    while (!responder.ended()) {
        DlpRequest request;
        if (!link->next_request(request) || !link->respond(responder.answer(request))) {
            break;
        }
    }
    responder.detach();
}

struct Connection {
    UniqueFd desktop;
    UniqueFd handheld;
};

Connection loopback_tcp() {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* any = reinterpret_cast<struct sockaddr*>(&address);
    // The port in address is still 0, so bind lets the system choose a free one. getsockname then
    // writes the chosen port back into address, which connect uses below.
    if (::bind(listener.get(), any, size) != 0 || ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), any, &size) != 0) {
        std::abort();
    }
    UniqueFd handheld(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(handheld.get(), any, size) != 0) {
        std::abort();
    }
    // One thread can do both ends because the kernel completes the connection in the listen queue:
    // connect returns before accept4 is called.
    return Connection{UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)),
                      std::move(handheld)};
}

Connection pseudo_terminal() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::abort();
    }
    return Connection{UniqueFd(master), UniqueFd(slave)};
}

// transport sets the handheld's protocol and attach_as the desktop's, so callers must pass a
// matching pair.
void sync_over(benchmark::State& state, Connection (*connect)(), LinkTransport transport,
               std::int32_t attach_as) {
    Desktop& d = desktop();
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
        Connection connection = connect();
        // The handheld must be served from its own thread, since this one is busy with the
        // desktop's side. std::thread keeps its own copy of the folder name, to which
        // serve_handheld's reference parameter binds.
        std::thread handheld(serve_handheld, std::move(connection.handheld), transport, d.handheld);
        // The steps run left to right and stop at the first failure. release() gives up ownership
        // of the descriptor to the call.
        bool synced = TalvoSyncAttachLink(connection.desktop.release(), attach_as, "bench",
                                          kDefaultLinkTimeoutMs, kLineRate) == SYNCERR_NONE &&
                      run_conduit() && TalvoSyncEndSync(1) == SYNCERR_NONE;
        // Detaching comes before the join, and after a failure too, because the handheld thread
        // may still be waiting for a request. The join must precede the return below: destroying a
        // joinable thread ends the program.
        TalvoSyncDetach();
        handheld.join();
        if (!synced) {
            state.SkipWithError("the sync over the link failed");
            return;
        }
    }
    // kIsRate divides the total by the measured time: 500,000 bytes a sync over 10 iterations in
    // 20 s would show as 250,000 per second.
    const double bytes = static_cast<double>(d.record_bytes) * state.iterations();
    state.counters["record_bytes_per_second"] =
        benchmark::Counter(bytes, benchmark::Counter::kIsRate);
    // 115200 / 10 gives 11520 bytes per second. It is reported for loopback as well, where no
    // serial line is involved.
    state.counters["line_bytes_per_second"] = kLineRate / 10.0;  // 8 data bits, start and stop
}

// The baseline for the link runs: the same reset and conduit call, but with no connection or
// second thread.
void BM_HotSync498RecordsFromFolder(benchmark::State& state) {
    Desktop& d = desktop();
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
        bool synced = TalvoSyncAttach(d.handheld.c_str()) == SYNCERR_NONE && run_conduit();
        TalvoSyncDetach();
        if (!synced) {
            state.SkipWithError("the sync from the folder failed");
            return;
        }
    }
}
BENCHMARK(BM_HotSync498RecordsFromFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HotSync498RecordsOverLoopbackNetSync(benchmark::State& state) {
    sync_over(state, loopback_tcp, LinkTransport::netsync, TALVO_LINK_NETSYNC);
}
BENCHMARK(BM_HotSync498RecordsOverLoopbackNetSync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HotSync498RecordsOverPseudoTerminalAt115200(benchmark::State& state) {
    sync_over(state, pseudo_terminal, LinkTransport::serial, TALVO_LINK_SERIAL);
}
// Wall-clock time is needed here because part of the work happens in the handheld's thread, which
// the main thread's CPU time would leave out.
BENCHMARK(BM_HotSync498RecordsOverPseudoTerminalAt115200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
