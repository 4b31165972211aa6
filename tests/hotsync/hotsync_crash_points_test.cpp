// A sync killed between any two steps of keeping an earlier record and of saving and printing
// a new one of the same name (the fault switch TALVO_CRASH_AT=N kills it at its N-th step),
// then a clean sync: every record is in exactly one file, and every printout and PDF stands
// beside the record whose chart it holds; none is lost, overwritten or misplaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hotsync/hotsync_site.h"
#include "hotsync/record_files_check.h"

namespace talvo {
namespace {

using namespace testing_support;

constexpr int kMostSteps = 40;

class HotSyncCrashPoints : public ::testing::Test, public HotSyncSite {
  protected:
    // The desktop's three folders (the journal and lock included) as they are now, or back.
    void copy_folders(const std::string& from_root, const std::string& to_root) {
        for (const char* name : {"records", "printouts", "pdf"}) {
            fs::remove_all(to_root + name);
            fs::copy(from_root + name, to_root + name, fs::copy_options::recursive);
        }
    }
};

TEST_F(HotSyncCrashPoints, AKillBetweenAnyTwoStepsLeavesEveryPrintoutBesideItsRecord) {
    ini["PrintToPrinter"] = "1";
    write_ini();
    chart_on(handheld, chart("UNKNOWN MALE", "", 1, "NOTE 0 = the earlier encounter\n"));
    ToolResult first = hotsync(handheld);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    chart_on(handheld, chart("UNKNOWN MALE", "", 2, "NOTE 0 = the later encounter\n"));
    const std::set<std::string> synced = records_of({patients(handheld)});
    ASSERT_EQ(synced.size(), 2u);

    const std::string saved_desktop = root + "/saved-desktop/";
    const std::string saved_handheld = root + "/saved-handheld";
    fs::create_directories(saved_desktop);
    copy_folders(install, saved_desktop);
    fs::copy(handheld, saved_handheld, fs::copy_options::recursive);

    int steps = 0;
    for (int point = 1; point <= kMostSteps; ++point) {
        SCOPED_TRACE("killed at step " + std::to_string(point));
        copy_folders(saved_desktop, install);
        fs::remove_all(handheld);
        fs::copy(saved_handheld, handheld, fs::copy_options::recursive);

        ToolResult killed = hotsync(handheld, {"TALVO_CRASH_AT=" + std::to_string(point)});
        if (killed.status == 0) {
            break;  // past the last step
        }
        ++steps;
        ASSERT_EQ(killed.status, -1) << killed.out << killed.err;
        ASSERT_NE(killed.err.find("crash point " + std::to_string(point)), std::string::npos)
            << killed.err;

        ToolResult clean = hotsync(handheld);
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
        EXPECT_EQ(marked(patients(handheld)), 0);
        expect_one_set_per_record(*this, synced, true,
                                  {"TALVO_INSTALL_DIR=" + install, "TALVO_PRINT_TO_PDF="});
        EXPECT_FALSE(fs::exists(records + ".talvo-keeping"));
    }
    // The note, three files moved, the record kept and saved, the journal, the printing.
    EXPECT_GE(steps, 9);
}

}  // namespace
}  // namespace talvo
