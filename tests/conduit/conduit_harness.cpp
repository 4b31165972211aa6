/*
 * Runs the real conduit library against a desktop folder and a handheld that are both kept as
 * files, and collects what a sync did: its result, its trace and the log text it added. The
 * harness lays out the folders, writes voskari.ini and has the handheld tool create the handheld;
 * a test then sets options or charts records and calls sync(). Each sync loads the library anew,
 * so options set before it take effect. Settings travel in environment variables, which belong to
 * the whole process, so syncs must run one at a time. Errors in the setup are reported as test
 * failures.
 */
#include "conduit/conduit_harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "handheld/sync_manager.h"
#include "templates/template_databases.h"

namespace talvo::testing_support {
namespace {

namespace fs = std::filesystem;

void set_env(const char* name, const std::string& value) {
    // An empty value removes the variable instead of setting it to nothing, which is how sync()
    // clears its settings afterwards.
    if (value.empty()) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value.c_str(), 1);
    }
}

template <typename Fn>
void find(const SharedLibrary& library, const char* name, Fn& out) {
    // Fn is deduced from the member passed in, so the cast takes its signature from there; nothing
    // checks it against the library's real one.
    out = reinterpret_cast<Fn>(library.symbol(name));
    if (out == nullptr) {
        ADD_FAILURE() << "the conduit lacks " << name;
    }
}

}  // namespace

LoadedConduit::LoadedConduit() {
    // A test run from a terminal must not be asked the conduit's questions there.
    if (isatty(STDIN_FILENO)) {
        // This holds for the whole process and is not undone. Later loads find that standard input
        // is no terminal and skip it.
        if (std::freopen("/dev/null", "r", stdin) == nullptr) {
            ADD_FAILURE() << "cannot read standard input from /dev/null";
        }
    }
    if (Status loaded = library_.load(TALVO_CONDUIT); !loaded) {
        ADD_FAILURE() << loaded.message();
        return;
    }
    find(library_, "OpenConduit", open);
    find(library_, "GetConduitName", name);
    find(library_, "GetConduitVersion", version);
    find(library_, "GetConduitInfo", info);
    find(library_, "ConfigureConduit", configure);
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The text must not be empty,
// or the search would never move forward.
int SyncRun::count(const std::string& text) const {
    int n = 0;
    for (std::size_t at = trace.find(text); at != std::string::npos;
         at = trace.find(text, at + text.size())) {
        ++n;
    }
    return n;
}

ConduitHarness::ConduitHarness(const std::string& template_path,
                               const std::vector<std::string>& init_args)
    : templatePath(template_path) {
    // The desktop folders end in a slash so that file names can be appended directly; handheldDir
    // does not, so its users add one.
    installDir = dir_.file("desktop") + "/";
    recordsDir = installDir + "records/";
    printoutsDir = installDir + "printouts/";
    archiveDir = installDir + "archive/";
    tracePath = installDir + "trace.txt";
    handheldDir = dir_.file("handheld");
    // Creating these also creates installDir above them, which must exist before write_ini() puts
    // voskari.ini there.
    for (const std::string& d : {recordsDir, printoutsDir, archiveDir}) {
        fs::create_directories(d);
    }
    ini_ = {{"CurrentAppDefFile", templatePath}, {"PatientRecordDir", recordsDir},
            {"PrintoutDir", printoutsDir},       {"TemplateArchiveDir", archiveDir},
            {"TraceFileName", tracePath},        {"PrintToFile", "1"}};
    write_ini();
    std::vector<std::string> args = {"init", handheldDir};
    args.insert(args.end(), init_args.begin(), init_args.end());
    ToolResult made = run_tool(TALVO_HANDHELD_CLI, args);
    EXPECT_EQ(made.status, 0) << made.err;
}

void ConduitHarness::set(const std::string& key, const std::string& value) {
    // Adds the key or replaces its value, then rewrites the whole file. A library that has already
    // attached does not see the change.
    ini_[key] = value;
    write_ini();
}

void ConduitHarness::write_ini() {
    std::string text = "[VOSKARI]\n";
    for (const auto& [key, value] : ini_) {
        text += key + "=" + value + "\n";
    }
    write_file(installDir + "voskari.ini", text);
}

void ConduitHarness::chart_file(const std::string& chart_path) {
    ToolResult charted =
        run_tool(TALVO_HANDHELD_CLI, {"chart", handheldDir, templatePath, chart_path});
    EXPECT_EQ(charted.status, 0) << chart_path << ": " << charted.err;
}

void ConduitHarness::chart_text(const std::string& chart) {
    // The running number gives each chart its own file: chart0.chart, chart1.chart and so on.
    std::string path = dir_.file("chart" + std::to_string(charts_++) + ".chart");
    write_file(path, chart);
    chart_file(path);
}

int ConduitHarness::chart_samples() {
    std::vector<std::string> charts;
    for (const auto& entry : fs::directory_iterator(kChartsDir)) {
        charts.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting charts the samples in the same order on every run.
    std::sort(charts.begin(), charts.end());
    for (const std::string& chart : charts) {
        chart_file(chart);
    }
    return static_cast<int>(charts.size());
}

SyncRun ConduitHarness::sync(const SyncSettings& settings) {
    set_env("TALVO_INSTALL_DIR", installDir);
    set_env("TALVO_ANSWERS", settings.answers);
    set_env("TALVO_SYNC_FAIL_AFTER", settings.failAfter);
    set_env("TALVO_SYNC_FAIL_AT", settings.failAt);
    std::string log_path = handheldDir + "/HotSync.log";
    std::string log_before = fs::exists(log_path) ? read_file(log_path) : "";

    SyncRun run;
    {
        LoadedConduit conduit;
        EXPECT_EQ(TalvoSyncAttach(handheldDir.c_str()), SYNCERR_NONE);
        ConduitSyncProperties properties{};
        properties.sync_type = settings.syncType;
        // A failed load or a missing entry point has been reported already, so the call is skipped
        // instead of crashing the test program.
        if (conduit.open != nullptr) {
            run.result = conduit.open(nullptr, &properties);
        }
        // The HotSync Manager unloads the conduit before it lets go of the handheld.
    }
    TalvoSyncDetach();
    // Cleared so that a failure or an answer meant for this sync does not reach later ones.
    // TALVO_INSTALL_DIR stays set.
    set_env("TALVO_SYNC_FAIL_AFTER", "");
    set_env("TALVO_SYNC_FAIL_AT", "");
    set_env("TALVO_ANSWERS", "");

    run.trace = fs::exists(tracePath) ? read_file(tracePath) : "";
    std::string log_after = fs::exists(log_path) ? read_file(log_path) : "";
    // Keeps what was appended: with 120 bytes before and 180 after, the last 60. The min guards
    // against a log that became shorter, where substr would throw; the result is then empty.
    run.log = log_after.substr(std::min(log_before.size(), log_after.size()));
    return run;
}

PalmDatabase ConduitHarness::database(const std::string& name) const {
    PalmDatabase db;
    // A failed read is reported but does not stop the test, so callers that expect a missing
    // database ask has_database() first.
    EXPECT_TRUE(succeeded(read_palm_database(handheldDir + "/" + name + ".pdb", db)));
    return db;
}

bool ConduitHarness::has_database(const std::string& name) const {
    return fs::exists(handheldDir + "/" + name + ".pdb");
}

std::vector<std::string> ConduitHarness::files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // The folder's own bookkeeping (its lock, the record journal) is not a saved file.
        if (name != ".talvo.lock" && name != ".talvo-journal") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

const Anappdefinition& ConduitHarness::compiled_template() {
    // Built at the first request and kept, so later changes to the template file are not seen. The
    // reference is valid as long as the harness.
    if (compiled_ == nullptr) {
        compiled_ = std::make_unique<Anappdefinition>();
        compiled_->build(templatePath.c_str());
    }
    return *compiled_;
}

::testing::AssertionResult ConduitHarness::holds_compiled_template() {
    const Anappdefinition& app = compiled_template();
    for (const TemplateDatabase& kind : kTemplateDatabases) {
        if (!has_database(kind.name)) {
            return ::testing::AssertionFailure() << kind.name << " missing";
        }
        PalmDatabase db = database(kind.name);
        std::vector<const Arecord*> records = template_database_records(app, kind.kind);
        if (db.creator != kHandheldCreator || db.type != kind.type) {
            return ::testing::AssertionFailure() << kind.name << ": creator or type differ";
        }
        // Compared before the loop, which uses one index for both lists.
        if (db.records.size() != records.size()) {
            return ::testing::AssertionFailure()
                   << kind.name << ": " << db.records.size() << " records, not " << records.size();
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            const unsigned char* image = records[i]->image();
            // The whole record image is compared byte for byte, so a single differing byte is
            // found.
            std::vector<unsigned char> expected(image, image + records[i]->total_size());
            if (db.records[i].data != expected) {
                return ::testing::AssertionFailure() << kind.name << ": record " << i << " differs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

std::unique_ptr<ConduitHarness> make_harness_in_memory(const std::string& template_path) {
    const char* old = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer from getenv. Afterwards old is
    // only compared with null, which tells an unset TMPDIR from one set to an empty string.
    std::string saved = old != nullptr ? old : "";
    std::error_code error;
    // With the error code this does not throw; without such a folder the harness is made under the
    // usual TMPDIR.
    if (fs::is_directory("/dev/shm", error)) {
        ::setenv("TMPDIR", "/dev/shm", 1);
    }
    auto harness = std::make_unique<ConduitHarness>(template_path);
    if (old != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    return harness;
}

}  // namespace talvo::testing_support
