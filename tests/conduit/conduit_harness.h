// A desktop and a handheld for running the real conduit: an install directory with its
// voskari.ini, record, printout and archive folders and trace log; a handheld directory made
// with talvo-handheld; and syncs run as the HotSync Manager runs them, with libtalvocond.so
// loaded by dlopen (so each sync is one load: process attach, OpenConduit, process detach)
// over libtalvosync.so attached to the handheld.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "handheld/conduit_api.h"
#include "handheld/palm_database.h"
#include "platform/shared_library.h"
#include "templates/appdefinition.h"

namespace talvo::testing_support {

inline const std::string kErTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
inline const std::string kChartsDir = std::string(TALVO_FIXTURES_DIR) + "/charts";

// The conduit library loaded, with its five entry points.
class LoadedConduit {
  public:
    LoadedConduit();
    ~LoadedConduit() { library_.unload(); }
    OpenConduitFn open = nullptr;
    GetConduitNameFn name = nullptr;
    GetConduitVersionFn version = nullptr;
    GetConduitInfoFn info = nullptr;
    ConfigureConduitFn configure = nullptr;

  private:
    SharedLibrary library_;
};

// What one sync left: OpenConduit's result, the trace of the load, and the HotSync log
// entries it added.
struct SyncRun {
    std::int32_t result = -1;
    std::string trace;
    std::string log;
    // Occurrences of text in the trace.
    int count(const std::string& text) const;
    bool traced(const std::string& text) const { return count(text) > 0; }
};

// The switches and answers of one sync.
struct SyncSettings {
    explicit SyncSettings(std::int32_t sync_type = eFast, std::string answer_queue = "",
                          std::string fail_after = "", std::string fail_at = "")
        : syncType(sync_type),
          answers(std::move(answer_queue)),
          failAfter(std::move(fail_after)),
          failAt(std::move(fail_at)) {}
    std::int32_t syncType;
    std::string answers;    // TALVO_ANSWERS
    std::string failAfter;  // TALVO_SYNC_FAIL_AFTER
    std::string failAt;     // TALVO_SYNC_FAIL_AT
};

class ConduitHarness {
  public:
    // A desktop whose current template is template_path, with PrintToFile set and every
    // other option clear, and a handheld made by talvo-handheld init (extra arguments such
    // as --free BYTES are passed on).
    explicit ConduitHarness(const std::string& template_path = kErTemplate,
                            const std::vector<std::string>& init_args = {});

    void set(const std::string& key, const std::string& value);
    void set_option(const std::string& key, int value) { set(key, std::to_string(value)); }

    // Charts the chart description into the handheld's patient database.
    void chart_file(const std::string& chart_path);
    void chart_text(const std::string& chart);
    // Every sample chart of the fixtures, in name order; their count.
    int chart_samples();

    SyncRun sync(const SyncSettings& settings = SyncSettings());

    PalmDatabase database(const std::string& name) const;
    bool has_database(const std::string& name) const;
    // The names of the files in a folder, sorted, without its lock and record journal.
    static std::vector<std::string> files_in(const std::string& dir);

    // The template compiled in this process, for comparing what the conduit downloaded.
    const Anappdefinition& compiled_template();
    // Whether the handheld's three template databases hold exactly the compiled template.
    ::testing::AssertionResult holds_compiled_template();

    std::string templatePath;
    std::string installDir;  // ends with '/'
    std::string recordsDir;
    std::string printoutsDir;
    std::string archiveDir;
    std::string tracePath;
    std::string handheldDir;

  private:
    void write_ini();
    TempDir dir_;
    std::map<std::string, std::string> ini_;
    std::unique_ptr<Anappdefinition> compiled_;
    int charts_ = 0;
};

// A harness whose folders lie on a memory file system (/dev/shm) when there is one: every
// saved record is flushed to disk, which makes syncs of hundreds of records slow elsewhere.
std::unique_ptr<ConduitHarness> make_harness_in_memory(const std::string& template_path);

}  // namespace talvo::testing_support
