// What holds a record's name, and the journal, at a sync into a records folder: earlier
// printouts without their record, records without names, a file system that cannot rename
// without replacing, a journal too large, unwritable or a FIFO. Each case ends with what was
// saved and printed checked file by file, and the exit status that tells the truth.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hotsync/hotsync_site.h"
#include "hotsync/record_files_check.h"

namespace talvo {
namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

const std::string kUnknown = "UNKNOWN MALE  ";  // the base name of an "UNKNOWN MALE" without ids

struct Case {
    const char* name;
    // Charts and places files before the sync; the environment it runs with.
    std::function<std::vector<std::string>(HotSyncSite&)> before;
    int status;
    // What must hold after it; the sync's result.
    std::function<void(HotSyncSite&, const ToolResult&)> after;
};

// gtest names a case by its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> env_of(const HotSyncSite& site) {
    return {"TALVO_INSTALL_DIR=" + site.install, "TALVO_PRINT_TO_PDF="};
}

// The earlier encounter synced and printed, then a later one of the same name charted.
void earlier_then_later(HotSyncSite& site) {
    site.chart_on(site.handheld, chart("UNKNOWN MALE", "", 1, "NOTE 0 = the earlier one\n"));
    ToolResult first = site.hotsync(site.handheld);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    site.chart_on(site.handheld, chart("UNKNOWN MALE", "", 2, "NOTE 0 = the later one\n"));
}

std::string journal_of(const HotSyncSite& site) {
    return site.records + ".talvo-journal";
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"printouts_without_their_record",
         [](HotSyncSite& site) {
             write_file(site.printouts + kUnknown + ".txt", "an earlier patient's chart");
             write_file(site.pdfs + kUnknown + ".pdf", "an earlier patient's pdf");
             site.chart_on(site.handheld, chart("UNKNOWN MALE", "", 1));
             return std::vector<std::string>{};
         },
         0,
         [](HotSyncSite& site, const ToolResult& run) {
             EXPECT_EQ(read_file(site.printouts + kUnknown + " (2).txt"),
                       "an earlier patient's chart");
             EXPECT_EQ(read_file(site.pdfs + kUnknown + " (2).pdf"), "an earlier patient's pdf");
             EXPECT_NE(run.out.find("without its record, was kept as " + kUnknown + " (2).txt"),
                       std::string::npos)
                 << run.out;
             fs::remove(site.printouts + kUnknown + " (2).txt");
             fs::remove(site.pdfs + kUnknown + " (2).pdf");
             expect_one_set_per_record(site, records_of({site.patients(site.handheld)}), true,
                                       env_of(site));
         }},
        {"two_records_without_names",
         [](HotSyncSite& site) {
             site.chart_on(site.handheld, "CHIEF COMPLAINT = 1\nNOTE 0 = first\n");
             site.chart_on(site.handheld, "CHIEF COMPLAINT = 2\nNOTE 0 = second\n");
             return std::vector<std::string>{};
         },
         0,
         [](HotSyncSite& site, const ToolResult&) {
             EXPECT_EQ(files_of(site.records).size(), 2u);
             EXPECT_FALSE(fs::exists(site.pdfs + "TALVO Output.pdf"));
             expect_one_set_per_record(site, records_of({site.patients(site.handheld)}), true,
                                       env_of(site));
         }},
        {"rename_without_replacing_unsupported",
         [](HotSyncSite& site) {
             earlier_then_later(site);
             return std::vector<std::string>{"TALVO_RENAME_FAULT=noreplace"};
         },
         0,
         [](HotSyncSite& site, const ToolResult&) {
             expect_one_set_per_record(site, records_of({site.patients(site.handheld)}), true,
                                       env_of(site));
         }},
        {"neither_rename_without_replacing_nor_links",
         [](HotSyncSite& site) {
             earlier_then_later(site);
             return std::vector<std::string>{"TALVO_RENAME_FAULT=nolink"};
         },
         kExitIncomplete,
         [](HotSyncSite& site, const ToolResult& run) {
             EXPECT_NE(run.out.find("cannot keep the earlier record: the file system can rename "
                                    "only by replacing"),
                       std::string::npos)
                 << run.out;
             EXPECT_EQ(HotSyncSite::marked(site.patients(site.handheld)), 1);
             // The earlier record and its printouts as they were; the later one not saved.
             EXPECT_EQ(files_of(site.records).size(), 1u);
             EXPECT_NE(read_file(site.printouts + kUnknown + ".txt").find("The earlier one"),
                       std::string::npos);
             // Where renames work again, the next sync saves it.
             ToolResult next = site.hotsync(site.handheld);
             EXPECT_EQ(next.status, 0) << next.out << next.err;
             expect_one_set_per_record(site, records_of({site.patients(site.handheld)}), true,
                                       env_of(site));
         }},
        {"journal_over_64_MiB",
         [](HotSyncSite& site) {
             site.chart_on(site.handheld, chart("PATIENT ONE", "1", 1));
             ToolResult first = site.hotsync(site.handheld);
             EXPECT_EQ(first.status, 0) << first.out << first.err;
             // Lines for files of earlier years, many times over, before the live line.
             std::string live = read_file(journal_of(site));
             std::string dead;
             for (int i = 0; i < 1000; ++i) {
                 dead += "00000000000000" + std::string(i % 10 < 5 ? "aa" : "bb") +
                         "\tfile,printer\tOLD PATIENT " + std::to_string(i % 10) + " A B.pat\n";
             }
             std::string padded;
             padded.reserve((65u << 20) + live.size());
             while (padded.size() <= (65u << 20)) {
                 padded += dead;
             }
             write_file(journal_of(site), padded + live);
             site.ini["UploadAllRecords"] = "1";
             site.write_ini();
             return std::vector<std::string>{};
         },
         0,
         [](HotSyncSite& site, const ToolResult& run) {
             // Honoured: the record was saved and printed, and is not printed again.
             EXPECT_NE(run.out.find("0 printed, 1 already done"), std::string::npos) << run.out;
             // Compacted: the live line alone is left.
             EXPECT_LT(fs::file_size(journal_of(site)), 1024u);
             expect_one_set_per_record(site, records_of({site.patients(site.handheld)}), true,
                                       env_of(site));
         }},
        {"journal_that_cannot_be_written",
         [](HotSyncSite& site) {
             fs::create_directories(journal_of(site));
             site.chart_on(site.handheld, chart("PATIENT ONE", "1", 1));
             return std::vector<std::string>{};
         },
         kExitIncomplete,
         [](HotSyncSite& site, const ToolResult& run) {
             EXPECT_NE(run.out.find("TALVO: record journal not read ("), std::string::npos)
                 << run.out;
             EXPECT_NE(run.err.find("The record journal could not be read"), std::string::npos)
                 << run.err;
             // Still saved and printed.
             EXPECT_EQ(files_of(site.records).size(), 1u);
             EXPECT_EQ(files_of(site.printouts).size(), 1u);
             EXPECT_EQ(files_of(site.pdfs).size(), 1u);
         }},
        {"journal_that_is_a_fifo",
         [](HotSyncSite& site) {
             EXPECT_EQ(::mkfifo(journal_of(site).c_str(), 0600), 0);
             site.chart_on(site.handheld, chart("PATIENT ONE", "1", 1));
             return std::vector<std::string>{};
         },
         kExitIncomplete,
         [](HotSyncSite& site, const ToolResult& run) {
             EXPECT_NE(run.out.find("TALVO: record journal not read (open " + journal_of(site)),
                       std::string::npos)
                 << run.out;
             EXPECT_EQ(files_of(site.records).size(), 1u);
         }},
    };
    return all;
}

class HotSyncRecordFiles : public ::testing::TestWithParam<Case>, public HotSyncSite {};

TEST_P(HotSyncRecordFiles, TheRecordsFilesStayTogetherAndTheOutcomeIsTrue) {
    const Case& c = GetParam();
    ini["PrintToPrinter"] = "1";
    write_ini();
    std::vector<std::string> env = c.before(*this);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Clock::time_point began = Clock::now();
    ToolResult run = hotsync(handheld, env);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // Nothing waits on a special file: a loose bound, far above a sync's time.
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(60));
    c.after(*this, run);
}

INSTANTIATE_TEST_SUITE_P(Cases, HotSyncRecordFiles, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace talvo
