// A HotSync of 498 modified records with PrintToFile, through libtalvocond.so loaded by
// dlopen over libtalvosync.so, against writing and flushing the same 498 patient-record files
// and writing their printouts directly: the conduit's own cost on top of the work it cannot
// avoid. Target: at most twice the direct work.
//
// The same HotSync over a real link, the handheld's end (the folder answering DLP requests)
// in a thread of this process: over loopback NetSync the target is at most 1.5 times the
// HotSync from the folder. Over a pseudo-terminal with the serial stack at 115200 bps, the
// records' bytes per second are reported beside what the line could carry; a pseudo-terminal
// does not pace its bytes, so the figure shows the protocols' own cost, not a cradle's.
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
#include "platform/message_box.h"
#include "platform/shared_library.h"
#include "printout/print_patient_record.h"
#include "records/patient_record.h"
#include "support/dsstring.h"
#include "templates/appdefinition.h"

namespace {

using namespace talvo;
namespace fs = std::filesystem;

constexpr int kRecords = 498;
constexpr std::uint8_t kDirty = 0x40;
constexpr std::uint32_t kLineRate = 115200;
const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
const std::string kChart = std::string(TALVO_FIXTURES_DIR) + "/charts/er_history_male_years.chart";

struct Desktop {
    fs::path root;
    std::string install;
    std::string records;
    std::string printouts;
    std::string handheld;
    std::vector<Arecord> patients;

    Desktop() {
        root = fs::temp_directory_path() / ("talvo-hotsync-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        install = (root / "desktop").string() + "/";
        records = install + "records/";
        printouts = install + "printouts/";
        handheld = (root / "handheld").string();
        fs::create_directories(records);
        fs::create_directories(printouts);
        fs::create_directories(install + "archive");
        fs::create_directories(handheld);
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
        for (int i = 0; i < kRecords; ++i) {
            Arecord rec = seed;
            rec.set_string(kPatientNameString, ("PATIENT " + std::to_string(i)).c_str());
            rec.compact();
            patients.push_back(rec);
        }
    }
    ~Desktop() { fs::remove_all(root); }

    // The handheld's patient database with every record marked modified.
    void make_handheld() const {
        PalmDatabase db;
        db.name = "MD-pat0-Vsk1";
        db.creator = four_char_code("Vsk1");
        db.type = four_char_code("Pat0");
        std::uint32_t id = 1;
        for (const Arecord& rec : patients) {
            db.records.push_back(
                PalmRecord{kDirty, id++, {rec.image(), rec.image() + rec.total_size()}});
        }
        db.unique_id_seed = id;
        if (!write_palm_database(handheld + "/MD-pat0-Vsk1.pdb", db)) {
            std::abort();
        }
    }

    void empty_outputs() const {
        for (const std::string& dir : {records, printouts}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
    }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

void BM_HotSync498Records(benchmark::State& state) {
    Desktop& d = desktop();
    ::setenv("TALVO_INSTALL_DIR", d.install.c_str(), 1);
    ::setenv("TALVO_ANSWERS", "no", 1);
    std::string conduit_path = TALVO_CONDUIT;
    for (auto _ : state) {
        state.PauseTiming();
        d.make_handheld();
        d.empty_outputs();
        state.ResumeTiming();
        SharedLibrary conduit;
        if (Status loaded = conduit.load(conduit_path); !loaded) {
            state.SkipWithError(loaded.message().c_str());
            return;
        }
        auto open = reinterpret_cast<OpenConduitFn>(conduit.symbol("OpenConduit"));
        TalvoSyncAttach(d.handheld.c_str());
        ConduitSyncProperties properties{eFast};
        open(nullptr, &properties);
        conduit.unload();
        TalvoSyncDetach();
    }
    if (fs::directory_iterator(d.records) == fs::directory_iterator()) {
        state.SkipWithError("the sync saved nothing");
    }
}
BENCHMARK(BM_HotSync498Records)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same records saved and printed directly: each file written, flushed and renamed, each
// printout made with the same template, compiled once.
void BM_Write498RecordsAndPrintouts(benchmark::State& state) {
    Desktop& d = desktop();
    ::setenv("TALVO_INSTALL_DIR", d.install.c_str(), 1);
    install_message_box_ui(make_noninteractive_message_box("", stderr));
    Anappdefinition app;
    app.build(kTemplate.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        d.empty_outputs();
        state.ResumeTiming();
        for (const Arecord& rec : d.patients) {
            dsstring name;
            build_patient_record_file_name(rec, name);
            std::string path = d.records + name.c_str();
            write_patient_record_file(rec, path.c_str());
            print_patient_record(rec, app, true, false);
        }
    }
}
BENCHMARK(BM_Write498RecordsAndPrintouts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the conduit's sync over whatever the Sync Manager is attached to.
bool run_conduit() {
    SharedLibrary conduit;
    if (!conduit.load(TALVO_CONDUIT)) {
        return false;
    }
    auto open = reinterpret_cast<OpenConduitFn>(conduit.symbol("OpenConduit"));
    ConduitSyncProperties properties{eFast};
    std::int32_t result = open(nullptr, &properties);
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
    if (::bind(listener.get(), any, size) != 0 || ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), any, &size) != 0) {
        std::abort();
    }
    UniqueFd handheld(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(handheld.get(), any, size) != 0) {
        std::abort();
    }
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

void sync_over(benchmark::State& state, Connection (*connect)(), LinkTransport transport,
               std::int32_t attach_as) {
    Desktop& d = desktop();
    ::setenv("TALVO_INSTALL_DIR", d.install.c_str(), 1);
    ::setenv("TALVO_ANSWERS", "no", 1);
    for (auto _ : state) {
        state.PauseTiming();
        d.make_handheld();
        d.empty_outputs();
        state.ResumeTiming();
        Connection connection = connect();
        std::thread handheld(serve_handheld, std::move(connection.handheld), transport, d.handheld);
        bool synced = TalvoSyncAttachLink(connection.desktop.release(), attach_as, "bench",
                                          kDefaultLinkTimeoutMs, kLineRate) == SYNCERR_NONE &&
                      run_conduit() && TalvoSyncEndSync(1) == SYNCERR_NONE;
        TalvoSyncDetach();
        handheld.join();
        if (!synced) {
            state.SkipWithError("the sync over the link failed");
            return;
        }
    }
    double bytes = 0;
    for (const Arecord& rec : d.patients) {
        bytes += rec.total_size();
    }
    bytes *= static_cast<double>(state.iterations());
    state.counters["record_bytes_per_second"] =
        benchmark::Counter(bytes, benchmark::Counter::kIsRate);
    state.counters["line_bytes_per_second"] = kLineRate / 10.0;  // 8 data bits, start and stop
}

void BM_HotSync498RecordsOverLoopbackNetSync(benchmark::State& state) {
    sync_over(state, loopback_tcp, LinkTransport::netsync, TALVO_LINK_NETSYNC);
}
BENCHMARK(BM_HotSync498RecordsOverLoopbackNetSync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HotSync498RecordsOverPseudoTerminalAt115200(benchmark::State& state) {
    sync_over(state, pseudo_terminal, LinkTransport::serial, TALVO_LINK_SERIAL);
}
BENCHMARK(BM_HotSync498RecordsOverPseudoTerminalAt115200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
