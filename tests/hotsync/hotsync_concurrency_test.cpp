// Twenty HotSyncs at once into one records folder, each handheld with an "UNKNOWN MALE" of its
// own (other bytes, one file name) and some records that several handhelds hold alike: every
// record is saved once, every printout and PDF stands beside the record whose chart it holds,
// every record is printed once, and the journal is true.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "hotsync/hotsync_site.h"
#include "hotsync/record_files_check.h"

namespace talvo {
namespace {

using namespace testing_support;

constexpr int kSyncs = 20;

class HotSyncConcurrency : public ::testing::Test, public HotSyncSite {};

TEST_F(HotSyncConcurrency, TwentySyncsIntoOneFolderKeepEachRecordsFilesTogether) {
    ini["PrintToPrinter"] = "1";
    // One desktop configuration per sync, alike but for its trace, so each sync's prints can
    // be counted.
    std::vector<std::string> installs;
    std::vector<std::string> handhelds;
    for (int i = 0; i < kSyncs; ++i) {
        std::string own = root + "/desktop-" + std::to_string(i) + "/";
        fs::create_directories(own);
        std::string text = "[VOSKARI]\n";
        for (const auto& [key, value] : ini) {
            text += key + "=" + (key == "TraceFileName" ? own + "trace.txt" : value) + "\n";
        }
        write_file(own + "voskari.ini", text);
        installs.push_back(own);

        std::string hh = root + "/handheld-" + std::to_string(i);
        fs::copy(handheld, hh, fs::copy_options::recursive);
        chart_on(hh,
                 chart("UNKNOWN MALE", "", 1, "NOTE 0 = encounter " + std::to_string(i) + "\n"));
        chart_on(hh, chart("PATIENT " + std::to_string(i), "P" + std::to_string(i), 2));
        if (i % 4 == 0) {
            chart_on(hh, chart("SHARED ONE", "S1", 3));
        }
        handhelds.push_back(hh);
    }
    std::vector<PalmDatabase> databases;
    for (const std::string& hh : handhelds) {
        databases.push_back(patients(hh));
    }
    const std::set<std::string> synced = records_of(databases);
    ASSERT_EQ(synced.size(), static_cast<std::size_t>(2 * kSyncs + 1));  // the shared ones alike

    std::vector<std::future<ToolResult>> runs;
    for (int i = 0; i < kSyncs; ++i) {
        std::vector<std::string> env = {"TALVO_INSTALL_DIR=" + installs[i], "TALVO_HANDHELD=",
                                        "TALVO_ANSWERS=", "TALVO_PRINT_TO_PDF=" + pdfs};
        runs.push_back(std::async(std::launch::async, [hh = handhelds[i], env] {
            return run_tool(TALVO_HOTSYNC, {"--handheld", hh}, env);
        }));
    }
    int jobs = 0;
    for (int i = 0; i < kSyncs; ++i) {
        ToolResult result = runs[i].get();
        EXPECT_EQ(result.status, 0) << "sync " << i << ":\n" << result.out << result.err;
        jobs += count_of(read_file(installs[i] + "trace.txt"), "Done printing patient record.");
        EXPECT_EQ(marked(patients(handhelds[i])), 0) << "sync " << i;
    }
    EXPECT_EQ(jobs, static_cast<int>(synced.size())) << "each record printed once";

    expect_one_set_per_record(*this, synced, true,
                              {"TALVO_INSTALL_DIR=" + install, "TALVO_PRINT_TO_PDF="});
}

}  // namespace
}  // namespace talvo
