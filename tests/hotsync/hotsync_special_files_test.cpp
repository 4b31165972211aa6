// What someone else may place where a sync expects a file of its own: a FIFO as the records
// folder's lock, the trace log or the handheld's HotSync.log, a directory or a symbolic link
// as HotSync.log. Each sync ends on its own, tells the user which file it refused and exits
// 3; nothing outside the handheld's folder is written through a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hotsync/hotsync_site.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Far beyond what any of these syncs takes, even under the sanitizers on a loaded machine;
// a sync that waits on a FIFO waits until its tool is killed.
constexpr auto kWellWithin = std::chrono::seconds(10);
constexpr unsigned kToolLimitSeconds = 60;

class HotSyncSpecialFiles : public ::testing::Test, public HotSyncSite {
  public:
    std::string outside() const { return root + "/outside.txt"; }
};

TEST_F(HotSyncSpecialFiles, EachIsRefusedAtOnceNamedAndTheSyncIsNotComplete) {
    struct Case {
        const char* what;
        std::function<std::string(HotSyncSpecialFiles& site)> plant;  // gives the file refused
        const char* told;  // what standard error says of it, after its path
        bool saved;        // whether the record is saved all the same
    };
    auto fifo_at = [](const std::string& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0) << path;
        return path;
    };
    UniqueFd reader;
    const std::vector<Case> cases = {
        {"a FIFO as the trace log",
         [&](HotSyncSpecialFiles& site) { return fifo_at(site.install + "trace.txt"); },
         ": not a regular file (a FIFO)", true},
        {"a FIFO as the HotSync log",
         [&](HotSyncSpecialFiles& site) { return fifo_at(site.handheld + "/HotSync.log"); },
         ": not a regular file (a FIFO)", true},
        {"a FIFO that someone reads, as the HotSync log",
         [&](HotSyncSpecialFiles& site) {
             std::string path = fifo_at(site.handheld + "/HotSync.log");
             reader.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
             EXPECT_TRUE(reader.valid());
             return path;
         },
         ": not a regular file (a FIFO)", true},
        {"a directory as the HotSync log",
         [](HotSyncSpecialFiles& site) {
             std::string path = site.handheld + "/HotSync.log";
             fs::create_directory(path);
             return path;
         },
         ": not a regular file (a directory)", true},
        {"a symbolic link as the HotSync log",
         [](HotSyncSpecialFiles& site) {
             std::string path = site.handheld + "/HotSync.log";
             fs::create_symlink(site.outside(), path);
             return path;
         },
         ": a symbolic link, not followed", true},
        {"a FIFO as the records folder's lock",
         [&](HotSyncSpecialFiles& site) { return fifo_at(site.records + kDirectoryLockName); },
         // Told within the record's failure, which a long temporary path may cut short.
         ": not a regular file", false},  // last: its record stays marked
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        HotSyncSpecialFiles& site = *this;
        for (const std::string& path :
             {records + kDirectoryLockName, install + "trace.txt", handheld + "/HotSync.log"}) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        for (const auto& [name, content] : files_of(records)) {
            fs::remove(records + name);
        }
        write_file(outside(), "not the handheld's\n");
        chart_on(handheld, chart("DOE JOHN", std::to_string(n), 1));
        const std::string planted = c.plant(site);

        const auto start = std::chrono::steady_clock::now();
        ToolResult run =
            run_tool(TALVO_HOTSYNC, {"--handheld", handheld},
                     {"TALVO_INSTALL_DIR=" + install,
                      "TALVO_HANDHELD=", "TALVO_ANSWERS=", "TALVO_PRINT_TO_PDF=" + pdfs},
                     kToolLimitSeconds);
        const auto took = std::chrono::steady_clock::now() - start;
        reader.reset();

        EXPECT_LT(took, kWellWithin);
        EXPECT_EQ(run.status, kExitIncomplete) << run.out << run.err;
        EXPECT_NE(run.err.find(planted + c.told), std::string::npos) << run.err;
        EXPECT_EQ(files_of(records).size(), c.saved ? 1u : 0u);
        EXPECT_EQ(marked(patients(handheld)), c.saved ? 0 : 1);
        EXPECT_EQ(read_file(outside()), "not the handheld's\n");
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << "what was planted stays";
    }
}

}  // namespace
}  // namespace talvo
