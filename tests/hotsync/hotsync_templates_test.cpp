// The truth about templates at a HotSync, through the real talvo-hotsync: a current template
// that cannot be read (missing, a FIFO, a directory, not named) stops nothing (records are
// saved, printed with their archived templates, the rest told) yet is told with its path and
// reason and means no download; and a handheld left with a template cut short by a download,
// answered No at the next sync, is reported as not current.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hotsync/hotsync_site.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr const char* kStamp = "931234567";

struct UnreadableCase {
    const char* name;
    const char* reason;
};

// Where the case puts the current template; "" for a setting that names no file.
std::string place_current_template(const HotSyncSite& site, const std::string& name) {
    const std::string path = site.install + "current-template";
    if (name == "missing") {
        return path;
    }
    if (name == "fifo") {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    if (name == "directory") {
        fs::create_directories(path);
        return path;
    }
    return "";
}

TEST(HotSyncTemplates, AnUnreadableCurrentTemplateStopsNoRecordAndIsToldWithPathAndReason) {
    const std::vector<UnreadableCase> cases = {
        {"missing", "No such file or directory"},
        {"fifo", "not a regular file (a FIFO)"},
        {"directory", "not a regular file (a directory)"},
        {"not_named", "CurrentAppDefFile names no file"},
    };
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        HotSyncSite site;
        // The records' template was archived at an earlier sync; one record's was never.
        fs::copy_file(kTemplate, site.install + "archive/app_def_" + kStamp + ".txt");
        site.chart_on(site.handheld, chart("ARCHIVED ONE", "1", 1));
        site.chart_on(site.handheld, chart("LOST ONE", "2", 1, "TEMPLATE TIMESTAMP = 12345\n"));
        const std::string current = place_current_template(site, c.name);
        site.ini["CurrentAppDefFile"] = current;
        site.ini["ForceDownloadTemplates"] = "1";
        site.write_ini();

        // A short limit: waiting on the FIFO would end the tool and fail the status.
        ToolResult run = run_tool(TALVO_HOTSYNC, {"--handheld", site.handheld},
                                  {"TALVO_INSTALL_DIR=" + site.install, "TALVO_HANDHELD=",
                                   "TALVO_ANSWERS=yes,yes,yes", "TALVO_PRINT_TO_PDF=" + site.pdfs},
                                  60);
        EXPECT_EQ(run.status, kExitIncomplete) << run.out << run.err;
        const std::string told =
            current.empty() ? std::string("TALVO: current template cannot be read: ") + c.reason
                            : "TALVO: current template cannot be read: " + current + " (" +
                                  c.reason + "); not downloaded";
        EXPECT_EQ(count_of(run.out, told), 1) << run.out;
        EXPECT_NE(run.err.find(std::string("The current template cannot be read (") + c.reason),
                  std::string::npos)
            << run.err;
        EXPECT_NE(site.trace().find(told), std::string::npos);

        // Every record saved; the archived one printed with its archived template, the other
        // told and left marked.
        EXPECT_TRUE(site.all_saved(site.patients(site.handheld)));
        EXPECT_EQ(files_of(site.records).size(), 2u);
        const std::string printout = site.printouts + "ARCHIVED ONE 1 .txt";
        ASSERT_TRUE(fs::exists(printout)) << run.out;
        ToolResult expected = run_tool(
            TALVO_CLI,
            {"print", site.records + "ARCHIVED ONE 1 .pat", "--template", kTemplate, "--out", "-"},
            kNoConfigurationEnv);
        EXPECT_EQ(read_file(printout), expected.out);
        EXPECT_FALSE(fs::exists(site.printouts + "LOST ONE 2 .txt"));
        EXPECT_NE(run.out.find("not done: saved, not printed: no template of its time stamp 12345"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(site.marked(site.patients(site.handheld)), 2);

        // Nothing downloaded although forced and agreed; the summary says so.
        EXPECT_EQ(site.trace().find("write_cc_db..."), std::string::npos);
        EXPECT_NE(run.out.find("HotSync not complete: 2 records read, 2 saved, 1 printed, 0 "
                               "already done, 2 kept on the handheld; template not downloaded"),
                  std::string::npos)
            << run.out;
    }
}

// The download's writes in order: the chief-complaint database's records, the application
// definition's, then the field database's.
struct CutCase {
    const char* name;
    int (*write)(int cc_records, int app_records);  // the write refused, from 1
    const char* problem;
};

TEST(HotSyncTemplates, ADownloadCutShortThenAnsweredNoIsNeverReportedAsNotNeeded) {
    const std::vector<CutCase> cases = {
        {"chief_complaint_header", [](int, int) { return 1; }, "no chief-complaint header"},
        {"second_chief_complaint_record", [](int, int) { return 2; },
         "chief-complaint records missing"},
        {"second_field_record", [](int cc, int app) { return cc + app + 2; },
         "field records missing"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        HotSyncSite site;
        PalmDatabase cc;
        PalmDatabase app;
        ASSERT_TRUE(succeeded(read_palm_database(site.handheld + "/MD-cc0-Vsk1.pdb", cc)));
        ASSERT_TRUE(succeeded(read_palm_database(site.handheld + "/MD-app0-Vsk1.pdb", app)));
        const int refused =
            c.write(static_cast<int>(cc.records.size()), static_cast<int>(app.records.size()));
        site.ini["ForceDownloadTemplates"] = "1";
        site.write_ini();
        ToolResult cut = site.hotsync(
            site.handheld, {"TALVO_ANSWERS=yes", "TALVO_SYNC_FAIL_AT=SyncWriteRec#" +
                                                     std::to_string(refused) + ":0x4014"});
        ASSERT_EQ(cut.status, kExitIncomplete) << cut.out << cut.err;
        ASSERT_NE(cut.out.find("TALVO: template download failed at "), std::string::npos)
            << cut.out;

        // Asked again, and answered No, with the option that wants it and without any.
        for (const char* force : {"1", "0"}) {
            site.ini["ForceDownloadTemplates"] = force;
            site.write_ini();
            ToolResult declined = site.hotsync(site.handheld, {"TALVO_ANSWERS=no"});
            EXPECT_EQ(declined.status, kExitIncomplete) << declined.out << declined.err;
            EXPECT_NE(declined.out.find(std::string("TALVO: the Palm's template is not whole (") +
                                        c.problem + "); not current, not downloaded"),
                      std::string::npos)
                << declined.out;
            EXPECT_NE(declined.out.find("HotSync not complete: "), std::string::npos);
            EXPECT_NE(declined.out.find("; template not downloaded\n"), std::string::npos)
                << declined.out;
            EXPECT_EQ(declined.out.find("template not needed"), std::string::npos);
            EXPECT_NE(declined.err.find("The Palm's template is not whole"), std::string::npos)
                << declined.err;
        }

        // Answered Yes, the whole template is downloaded and the sync is complete again.
        ToolResult repaired = site.hotsync(site.handheld, {"TALVO_ANSWERS=yes"});
        EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
        EXPECT_NE(repaired.out.find("; template downloaded\n"), std::string::npos) << repaired.out;
        ToolResult after = site.hotsync(site.handheld);
        EXPECT_EQ(after.status, 0) << after.out << after.err;
        EXPECT_NE(after.out.find("; template not needed\n"), std::string::npos) << after.out;
    }
}

}  // namespace
}  // namespace talvo
