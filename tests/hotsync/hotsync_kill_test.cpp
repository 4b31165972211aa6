// A HotSync killed anywhere loses nothing: a sync of fifty records, printing to text files and
// PDF files, is killed (SIGKILL) at thirty points spread over its length, and each time a
// clean sync follows. After it every record is saved byte for byte, the handheld's marks are
// cleared, no temporary file or staging folder is left, and each chart was printed at most
// once more than it would have been without the kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "hotsync/hotsync_site.h"

namespace talvo {
namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 50;
constexpr int kKillPoints = 30;

// Names in a folder that a killed writer could have left behind.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> out;
    if (!fs::is_directory(dir)) {
        return out;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos || name.rfind(".talvo-staging-", 0) == 0) {
            out.push_back(entry.path().string());
        }
    }
    return out;
}

class HotSyncKill : public ::testing::Test, public HotSyncSite {
  protected:
    HotSyncKill() {
        ini["PrintToPrinter"] = "1";
        write_ini();
        for (int i = 0; i < kRecords; ++i) {
            chart_on(handheld, chart("PATIENT " + std::to_string(i), std::to_string(i), 1));
        }
        pristine = root + "/pristine";
        fs::copy(handheld, pristine, fs::copy_options::recursive);
    }

    // A desktop with nothing saved and the handheld as charted.
    void start_over() {
        for (const std::string& dir : {records, printouts, pdfs}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        fs::remove(install + "trace.txt");
        fs::remove_all(handheld);
        fs::copy(pristine, handheld, fs::copy_options::recursive);
    }

    std::vector<std::string> env() const {
        return {"TALVO_INSTALL_DIR=" + install,
                "TALVO_HANDHELD=", "TALVO_ANSWERS=", "TALVO_PRINT_TO_PDF=" + pdfs};
    }

    std::string pristine;
};

TEST_F(HotSyncKill, ASyncKilledAnywhereIsMadeWholeByTheNextOne) {
    // How long a whole sync takes here, to spread the kills over it.
    start_over();
    Clock::time_point began = Clock::now();
    ToolResult whole = hotsync(handheld);
    Clock::duration length = Clock::now() - began;
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    ASSERT_EQ(count_of(trace(), "Done printing patient record."), kRecords);

    for (int point = 1; point <= kKillPoints; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        start_over();
        pid_t pid = start_tool(TALVO_HOTSYNC, {"--handheld", handheld}, env());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(length * point / (kKillPoints + 1));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Each sync starts the trace anew: the killed sync's prints are counted first.
        int printed = count_of(trace(), "Done printing patient record.");

        ToolResult clean = hotsync(handheld);
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
        PalmDatabase db = patients(handheld);
        EXPECT_TRUE(all_saved(db));
        EXPECT_EQ(files_of(records).size(), static_cast<std::size_t>(kRecords));
        EXPECT_EQ(files_of(printouts).size(), static_cast<std::size_t>(kRecords));
        EXPECT_EQ(files_of(pdfs).size(), static_cast<std::size_t>(kRecords));
        EXPECT_EQ(marked(db), 0);
        for (const std::string& dir : {records, printouts, pdfs, handheld}) {
            EXPECT_EQ(leftovers(dir), std::vector<std::string>()) << dir;
        }
        printed += count_of(trace(), "Done printing patient record.");
        EXPECT_GE(printed, kRecords);
        EXPECT_LE(printed, kRecords + 1);
    }
}

}  // namespace
}  // namespace talvo
