// The entry points as the HotSync Manager calls them, through the real library: their results
// and trace lines, process attach and detach, eDoNothing and a refused registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "conduit/conduit_harness.h"

namespace talvo {
namespace {

using testing_support::ConduitHarness;
using testing_support::LoadedConduit;
using testing_support::read_file;
using testing_support::SyncRun;
using testing_support::SyncSettings;

// Every test gets its own harness, and so its own folders and voskari.ini. trace_of attaches no
// handheld, so it suits only calls that end before the conduit registers with the Sync Manager;
// tests that need a session use harness.sync() instead.
class ConduitExports : public ::testing::Test {
  protected:
    // The trace of everything done with the loaded conduit, after it was unloaded.
    std::string trace_of(const std::function<void(LoadedConduit&)>& calls) {
        ::setenv("TALVO_INSTALL_DIR", harness.installDir.c_str(), 1);
        {
            // The inner block ends before the trace is read because the detach line is written
            // only when the library is unloaded. Reading inside the block would miss it.
            LoadedConduit conduit;
            calls(conduit);
        }
        return read_file(harness.tracePath);
    }
    ConduitHarness harness;
};

// Attach happens once per loaded library, so each entry point is tried as the first call of a
// fresh load. Whichever it is, the trace must start with the same attach lines, followed by that
// call's own line.
TEST_F(ConduitExports, ProcessAttachReadsTheOptionsOnceAndDetachEndsTheTrace) {
    harness.set_option("UploadAllRecords", 1);
    harness.set_option("PrintToPrinter", 2);
    // The two options set above show as 1 and 2. PrintToFile is 1 because the harness constructor
    // writes it, and the options absent from voskari.ini read as 0.
    const std::string attach =
        "Vsk0cond.DLL, process attach\n"
        "UploadModifiedRecords 0\n"
        "UploadAllRecords 1\n"
        "DownloadModifiedTemplates 0\n"
        "ForceDownloadTemplates 0\n"
        "PrintToFile 1\n"
        "PrintToPrinter 2\n";
    // Attach runs at the first entry point called, whichever it is, before its own trace.
    struct FirstCall {
        const char* what;
        std::function<void(LoadedConduit&)> call;
        const char* traced;
    };
    const std::vector<FirstCall> calls = {
        {"GetConduitVersion", [](LoadedConduit& c) { c.version(); }, "Getting conduit version\n"},
        {"GetConduitName",
         [](LoadedConduit& c) {
             char name[8];
             c.name(name, sizeof name);
         },
         "Getting conduit name\n"},
        {"GetConduitInfo",
         [](LoadedConduit& c) {
             std::uint32_t value = 0;
             std::uint32_t size = sizeof value;
             c.info(eMfcVersion, nullptr, &value, &size);
         },
         "getting conduit info.\nMfcVersion\n"},
        {"ConfigureConduit", [](LoadedConduit& c) { c.configure(); },
         "alert: TALVO - Use Brenmoor config program to configure conduit\n"},
        {"OpenConduit",
         [](LoadedConduit& c) {
             ConduitSyncProperties properties{};
             // With this type OpenConduit returns before it registers, so the call works without
             // an attached handheld.
             properties.sync_type = eDoNothing;
             c.open(nullptr, &properties);
         },
         "opening conduit\n"},
    };
    for (const FirstCall& first : calls) {
        SCOPED_TRACE(first.what);
        // The checks below want the attach lines at position 0 and no second attach after them, so
        // nothing of the previous round may be left in the file.
        std::filesystem::remove(harness.tracePath);
        std::string trace = trace_of([&](LoadedConduit& conduit) {
            first.call(conduit);
            // Read once for the life of the library: a later change is not seen.
            harness.set_option("UploadAllRecords", 0);
            // A second call after the change: if the options were read again here, another attach
            // block would show up in the trace.
            conduit.version();
            // Put back for the next round, whose newly loaded library reads the file again and
            // must report 1.
            harness.set_option("UploadAllRecords", 1);
        });
        // rfind with position 0 matches only at the very start, so this is a prefix test.
        EXPECT_EQ(trace.rfind(attach + first.traced, 0), 0u) << trace;
        EXPECT_EQ(trace.find("process attach", attach.size()), std::string::npos) << trace;
        // The detach line must follow the extra version call directly, so that call adds one line
        // and nothing else. When GetConduitVersion is also the first call, its line appears twice
        // and the second one matches here.
        EXPECT_NE(trace.find("Getting conduit version\nVsk0cond.DLL, process detach\n"),
                  std::string::npos)
            << trace;
    }
}

// Loading does nothing that can fail or wait: no configuration read, no trace; and an
// unload without any call leaves nothing behind either.
TEST_F(ConduitExports, LoadingAloneNeitherAttachesNorDetaches) {
    std::filesystem::remove(harness.tracePath);
    // The LoadedConduit constructor also looks up the five entry points, so this shows that
    // finding them does not attach either; only calling one does.
    std::string trace = trace_of([](LoadedConduit&) {});
    EXPECT_EQ(trace, "");
    EXPECT_FALSE(std::filesystem::exists(harness.tracePath));
}

// Entry points called from several threads at once still attach once.
TEST_F(ConduitExports, ConcurrentFirstCallsAttachOnce) {
    std::string trace = trace_of([](LoadedConduit& conduit) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&conduit] { conduit.version(); });
        }
        // All threads must end before this function returns, because trace_of then unloads the
        // library and a thread still inside it would lose the code it runs.
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
    EXPECT_EQ(trace.rfind("Vsk0cond.DLL, process attach\n", 0), 0u) << trace;
    // The first "process attach" begins at offset 14, after "Vsk0cond.DLL, ", so a search from 20
    // can find only a second one.
    EXPECT_EQ(trace.find("process attach", 20), std::string::npos) << trace;
    std::size_t versions = 0;
    for (std::size_t at = trace.find("Getting conduit version"); at != std::string::npos;
         at = trace.find("Getting conduit version", at + 1)) {
        ++versions;
    }
    EXPECT_EQ(versions, 8u);
    // The last attach line is followed directly by a version line. Together with the prefix and
    // the count of eight, this shows that no thread got its own line in before the attach was
    // complete.
    EXPECT_NE(trace.find("PrintToPrinter 0\nGetting conduit version\n"), std::string::npos)
        << trace;
}

TEST_F(ConduitExports, NameVersionAndConfigure) {
    std::string trace = trace_of([](LoadedConduit& conduit) {
        char name[8];
        // The filler makes each byte the call writes visible, the terminating zeros included.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(conduit.name(name, 3), 0);
        // The length is given because the expected text holds a zero byte. Size 3 counts the
        // terminator, which leaves room for "TA" only.
        EXPECT_EQ(std::string(name, 3), std::string("TA\0", 3));
        EXPECT_EQ(name[3], 'x');  // nothing past the size given
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(conduit.name(name, 8), 0);
        // The rest of the buffer is filled with zeros: five letters and three zeros for size 8.
        // GetConduitInfo differs here, writing one terminator and leaving the bytes after it
        // alone.
        EXPECT_EQ(std::string(name, 8), std::string("TALVO\0\0\0", 8));
        EXPECT_EQ(conduit.version(), 0x100u);
        EXPECT_EQ(conduit.configure(), 0);
    });
    EXPECT_NE(trace.find("Getting conduit name\nGetting conduit name\nGetting conduit version\n"
                         "alert: TALVO - Use Brenmoor config program to configure conduit\n"
                         "ConfigureConduit called\n"),
              std::string::npos)
        << trace;
}

// One call of GetConduitInfo and what it must leave behind. The request version and size matter
// only when input is true, since otherwise a null request is passed.
struct InfoCase {
    const char* what;
    std::int32_t kind;
    bool input;  // pass a request block
    std::uint32_t requestVersion;
    std::uint32_t requestSize;
    bool output;       // pass an output buffer
    bool sizePointer;  // pass the output size
    std::uint32_t size;
    std::int32_t result;
    std::string outputAfter;  // the first 8 output bytes afterwards
    const char* traced;       // the trace after "getting conduit info.\n"
};

class ConduitInfo : public ConduitExports, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(ConduitInfo, AnswersAsTheHotSyncManagerExpects) {
    const InfoCase& c = GetParam();
    // No case expects -1, so a call that was never made cannot pass for a result of 0.
    std::int32_t result = -1;
    std::string output;
    std::uint32_t size_after = 0;
    std::string trace = trace_of([&](LoadedConduit& conduit) {
        ConduitRequestInfo request{};
        request.version = c.requestVersion;
        request.size = c.requestSize;
        char buffer[8];
        std::memset(buffer, '.', sizeof buffer);
        // A copy, because the case is const and the call takes a pointer. When sizePointer is
        // false the conduit never sees it.
        std::uint32_t size = c.size;
        result = conduit.info(c.kind, c.input ? &request : nullptr, c.output ? buffer : nullptr,
                              c.sizePointer ? &size : nullptr);
        output.assign(buffer, sizeof buffer);
        size_after = size;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output, c.outputAfter);
    EXPECT_EQ(size_after, c.size);  // the size is never changed
    // "Vsk0cond" is the start of the detach line, so c.traced must be all that was traced in
    // between. For an empty c.traced this proves that the call stopped before it named the kind.
    EXPECT_NE(trace.find(std::string("getting conduit info.\n") + c.traced + "Vsk0cond"),
              std::string::npos)
        << trace;
}

// A dot marks a byte that was not written, which tells a written zero from an untouched byte.
const std::string kUntouched = "........";
// The length 4 keeps the zero bytes in the string. Read as a little-endian 32-bit number they give
// 0x500; the four dots show that nothing past the number is written.
const std::string kMfc = std::string("\x00\x05\x00\x00", 4) + "....";
const std::string kFast = std::string("\x00\x00\x00\x00", 4) + "....";

// The null output and null size cases trace no kind, so those pointers are checked first; a bad
// request is refused only after the kind is traced. A name is cut to the size given, while the
// number kinds refuse a wrong size: 8 for one and 2 for the other both give 4211.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConduitInfo,
    ::testing::Values(
        InfoCase{"null_output", 0, true, 1, 80, false, true, 8, 4209, kUntouched, ""},
        InfoCase{"null_size", 0, true, 1, 80, true, false, 8, 4215, kUntouched, ""},
        InfoCase{"name_null_input", 0, false, 1, 80, true, true, 8, 4212, kUntouched,
                 "eConduitName\n"},
        InfoCase{"name_bad_version", 0, true, 2, 80, true, true, 8, 4213, kUntouched,
                 "eConduitName\n"},
        InfoCase{"name_bad_size", 0, true, 1, 79, true, true, 8, 4213, kUntouched,
                 "eConduitName\n"},
        InfoCase{"name", 0, true, 1, 80, true, true, 8, 0, std::string("TALVO\0..", 8),
                 "eConduitName\n"},
        InfoCase{"name_cut", 0, true, 1, 80, true, true, 3, 0, std::string("TA\0.....", 8),
                 "eConduitName\n"},
        InfoCase{"mfc_version", 1, false, 0, 0, true, true, 4, 0, kMfc, "MfcVersion\n"},
        InfoCase{"mfc_version_size_8", 1, false, 0, 0, true, true, 8, 4211, kUntouched,
                 "MfcVersion\n"},
        InfoCase{"default_action", 2, false, 0, 0, true, true, 4, 0, kFast, "eDefaultAction\n"},
        InfoCase{"default_action_size_2", 2, false, 0, 0, true, true, 2, 4211, kUntouched,
                 "eDefaultAction\n"},
        InfoCase{"unsupported", 3, true, 1, 80, true, true, 4, 4208, kUntouched, "Unsupported\n"}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// Charted records, upload of all records and a forced download give a session plenty to do, so
// finding nothing changed means that no session ran.
TEST_F(ConduitExports, DoNothingTouchesNeitherTheHandheldNorTheLog) {
    harness.chart_samples();
    harness.set_option("UploadAllRecords", 1);
    harness.set_option("ForceDownloadTemplates", 1);
    auto before = ConduitHarness::files_in(harness.handheldDir);
    SyncRun run = harness.sync(SyncSettings{eDoNothing, "yes,yes"});
    EXPECT_EQ(run.result, 0);
    // These lines must follow one another without a gap, so nothing else was traced between the
    // opening and the unloading.
    EXPECT_TRUE(
        run.traced("opening conduit\nOpened with sync type eDoNothing\n"
                   "opening conduit, do nothing\nVsk0cond.DLL, process detach\n"))
        << run.trace;
    EXPECT_FALSE(run.traced("registered"));
    EXPECT_EQ(run.log, "");
    EXPECT_EQ(ConduitHarness::files_in(harness.handheldDir), before);
    EXPECT_TRUE(ConduitHarness::files_in(harness.recordsDir).empty());
    EXPECT_TRUE(ConduitHarness::files_in(harness.archiveDir).empty());
}

TEST_F(ConduitExports, EverySyncTypeButDoNothingRunsTheSession) {
    for (std::int32_t type : {0, 1, 2, 3, 4, 5, 7, 8, -1}) {
        SyncRun run = harness.sync(SyncSettings{type});
        EXPECT_EQ(run.result, 0);
        // The range check keeps the index inside kSyncTypeNames. A type outside it, such as -1,
        // has no name to trace, yet its session must run all the same.
        if (type >= 0 && type < kSyncTypeCount) {
            EXPECT_TRUE(
                run.traced(std::string("Opened with sync type ") + kSyncTypeNames[type] + "\n"));
        } else {
            // This needs a trace that holds the current sync alone, since the earlier rounds with
            // the same harness did trace a type name.
            EXPECT_FALSE(run.traced("Opened with sync type")) << type;
        }
        EXPECT_TRUE(run.traced("opening conduit, registered ok!\n")) << type;
        EXPECT_TRUE(run.traced("Trying to read palm template timestamp...")) << type;
    }
}

TEST_F(ConduitExports, ARefusedRegistrationIsReturnedWithNoSessionAndNoLog) {
    harness.set_option("ForceDownloadTemplates", 1);
    // The registration is the sync's first Sync Manager call.
    SyncRun run = harness.sync(SyncSettings{eFast, "yes,yes", "", "1:0x4001"});
    // The code of the failed call comes back unchanged as the result of OpenConduit.
    EXPECT_EQ(run.result, 0x4001);
    EXPECT_TRUE(run.traced("opening conduit, err registering\nVsk0cond.DLL, process detach\n"))
        << run.trace;
    EXPECT_EQ(run.log, "");
    // The download was forced above, so a missing template database shows that the sync stopped
    // before that step.
    EXPECT_FALSE(harness.has_database("MD-cc0-Vsk1"));
    EXPECT_TRUE(ConduitHarness::files_in(harness.archiveDir).empty());
}

TEST_F(ConduitExports, ASyncAddsTheOpeningAndClosingLogEntriesAndItsSummary) {
    SyncRun run = harness.sync();
    EXPECT_EQ(run.result, 0);
    // run.log holds only what this sync added, so the count rules out entries beyond the three
    // looked for below. Nothing was charted and no download forced, hence the zeros and "template
    // not needed".
    ASSERT_EQ(std::count(run.log.begin(), run.log.end(), '\n'), 3) << run.log;
    EXPECT_NE(run.log.find(" 19"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(" 20 TALVO\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(" 22 TALVO: 0 records read, 0 saved, 0 printed, 0 already done, 0 kept "
                           "on the handheld; template not needed\n"),
              std::string::npos)
        << run.log;
}

}  // namespace
}  // namespace talvo
