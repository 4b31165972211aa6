// The fault switches of libtalvosync.so: a pulled cable after every possible call of a small
// sync leaves each database whole, old or new; one refused call fails alone; a mistyped
// switch is refused.
#include "handheld/sync_faults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sync_test_support.h"

namespace talvo {
namespace {

using testing_support::AttachedHandheld;
using testing_support::palm_record;
using testing_support::record_text;

// Runs one fixed script of calls against a folder with a prepared patient database, then compares
// each result and the files left behind with what the switch in the environment should cause. A
// test prepares the files, attaches with the switch set, runs the script and detaches before it
// looks at the folder. That order matters, because the switch is set before the attach and each
// attach starts a new count of calls. The script serves the first two fixture tests; the others
// check which further calls are counted and which switch values are refused.
class FaultSwitch : public AttachedHandheld {
  protected:
    // Two of the three records are dirty, so the dirty records found later tell whether the
    // script's reset reached the file.
    void make_patients() {
        make_database("MD-pat0-Vsk1",
                      {palm_record(kPdbRecDirty, 1, "first"), palm_record(0, 2, "second"),
                       palm_record(kPdbRecDirty, 3, "third")});
        // The script creates this database itself and would be refused if an earlier pass had left
        // the file; removing a file that is not there is no error.
        std::filesystem::remove(path_of("MD-cc0-Vsk1"));
    }

    // Re-attaches with the switch set.
    void attach_with(const char* variable, const std::string& value) {
        TalvoSyncDetach();
        ::setenv(variable, value.c_str(), 1);
        // A failed ASSERT leaves only this helper, not the test that called it, so the value is
        // printed to show which attach went wrong.
        ASSERT_EQ(TalvoSyncAttach(dir_.path().c_str()), SYNCERR_NONE) << value;
    }

    // The scripted sync: open, count, read each, reset, close, create, write, write, close.
    // The result of each call, in order.
    std::vector<SyncResult> run_script() {
        // Nothing here stops at a failure. Each call is made and its result kept even after an
        // earlier one was refused, so results[k - 1] is call k whatever the switch does.
        std::vector<SyncResult> results;
        SyncDbHandle db = 0;
        results.push_back(SyncOpenDatabase("MD-pat0-Vsk1", 0, &db, kReadWrite));
        std::uint16_t count = 0;
        results.push_back(SyncGetDBRecordCount(db, &count));
        // The bound is a fixed 3 and not count, so a refused count call does not change the number
        // of calls that follow.
        for (std::uint16_t i = 0; i < 3; ++i) {
            SyncRecordInfo info{};
            info.db = db;
            info.index = i;
            info.buffer = buffer_.data();
            info.buffer_size = static_cast<std::uint32_t>(buffer_.size());
            results.push_back(SyncReadRecordByIndex(&info));
        }
        results.push_back(SyncResetSyncFlags(db));
        results.push_back(SyncDBClose(db));
        SyncCreateInfo create{};
        create.creator = four_char_code("Vsk1");
        create.type = four_char_code("Ccd0");
        std::strcpy(create.name, "MD-cc0-Vsk1");
        results.push_back(SyncCreateDB(&create));
        results.push_back(write(create.db, "header"));
        results.push_back(write(create.db, "category"));
        results.push_back(SyncDBClose(create.db));
        return results;
    }

    // Open 1, count 2, reads 3 to 5, reset 6, close 7, create 8, writes 9 and 10, close 11. The
    // tests name calls by these numbers, so a change to the script must change them too.
    static constexpr std::size_t kScriptCalls = 11;
};

TEST_F(FaultSwitch, APulledCableLeavesEveryDatabaseOldOrNewAndWhole) {
    make_patients();
    // Taken once and compared on later passes, which relies on make_patients writing the same
    // bytes each time.
    const std::string old_patients = bytes_of("MD-pat0-Vsk1");
    // Both ends are included: with 0 the very first call is lost, with 11 the whole script
    // succeeds.
    for (std::size_t n = 0; n <= kScriptCalls; ++n) {
        SCOPED_TRACE("TALVO_SYNC_FAIL_AFTER=" + std::to_string(n));
        make_patients();
        attach_with("TALVO_SYNC_FAIL_AFTER", std::to_string(n));
        std::vector<SyncResult> results = run_script();
        ASSERT_EQ(results.size(), kScriptCalls);
        for (std::size_t call = 1; call <= kScriptCalls; ++call) {
            // With n = 7, calls 1 to 7 succeed and 8 to 11 report the lost connection; once lost,
            // it does not come back.
            EXPECT_EQ(results[call - 1], call <= n ? SYNCERR_NONE : SYNCERR_LOST_CONNECTION)
                << "call " << call;
        }
        // The HotSync log is not a Sync Manager call: it still works.
        EXPECT_EQ(HotSyncLogAddEntry("TALVO", 20, 0), SYNCERR_NONE);
        // The files are judged only after the detach, so changes still held by an open handle have
        // had their chance to leak into the folder.
        TalvoSyncDetach();

        // The patient database: closed at call 7.
        PalmDatabase patients = database("MD-pat0-Vsk1");
        // With n = 6 the reset has already succeeded, yet the file must keep its old bytes, since
        // only the close at call 7 writes it.
        if (n < 7) {
            EXPECT_EQ(bytes_of("MD-pat0-Vsk1"), old_patients);
        } else {
            ASSERT_EQ(patients.records.size(), 3u);
            for (const PalmRecord& record : patients.records) {
                // Zero for all three shows that the reset arrived as a whole; a mix of cleared and
                // dirty records would be a half-written state.
                EXPECT_EQ(record.attributes, 0);
            }
            EXPECT_EQ(record_text(patients.records[2]), "third");
        }
        // The new database: closed at call 11.
        if (n < kScriptCalls) {
            // With n from 8 to 10 the database was created, and perhaps written to, but never
            // closed, so no file may exist.
            EXPECT_FALSE(std::filesystem::exists(path_of("MD-cc0-Vsk1")));
        } else {
            PalmDatabase cc = database("MD-cc0-Vsk1");
            ASSERT_EQ(cc.records.size(), 2u);
            EXPECT_EQ(record_text(cc.records[0]), "header");
            EXPECT_EQ(record_text(cc.records[1]), "category");
        }
        // No temporary file is left behind.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(dir_.path())) {
            ++files;
        }
        // The patient database and the log make 2; the created database is the third once call 11
        // has succeeded.
        EXPECT_EQ(files, n < kScriptCalls ? 2u : 3u);  // with HotSync.log
    }
}

TEST_F(FaultSwitch, OneRefusedCallFailsAlone) {
    struct Case {
        // Either a call number or an operation name, # and a number, then optionally a colon and
        // the result code by name, in hex or in decimal.
        std::string value;
        // Counted from 1 as in the script; 0 means no call is refused, since the checking loop
        // starts at 1.
        std::size_t call;
        // A value that names no code gives SYNCERR_REMOTE_NO_SPACE.
        SyncResult code;
        std::size_t patient_dirty;    // dirty records left in the patient database
        std::vector<std::string> cc;  // the new database's records; {"-"}: no file
    };
    // The name forms map to script calls: the second SyncWriteRec is call 10, the second
    // SyncReadRecordByIndex call 4 and the second SyncDBClose call 11. Call 12 and a third write
    // never come, so those switches change nothing.
    const std::vector<Case> cases = {
        {"9", 9, SYNCERR_REMOTE_NO_SPACE, 0, {"category"}},
        {"10:SYNCERR_REMOTE_MEM", 10, SYNCERR_REMOTE_MEM, 0, {"header"}},
        {"6:0x4014", 6, SYNCERR_REMOTE_NO_SPACE, 2, {"header", "category"}},
        // A close that fails keeps the file unchanged.
        {"7:16405", 7, SYNCERR_REMOTE_SYS, 2, {"header", "category"}},
        {"11", 11, SYNCERR_REMOTE_NO_SPACE, 0, {"-"}},
        {"12", 0, SYNCERR_NONE, 0, {"header", "category"}},
        // Aimed at the n-th call of one operation, whatever the calls before it.
        {"SyncWriteRec#2:SYNCERR_REMOTE_MEM", 10, SYNCERR_REMOTE_MEM, 0, {"header"}},
        {"SyncReadRecordByIndex#2", 4, SYNCERR_REMOTE_NO_SPACE, 0, {"header", "category"}},
        {"SyncDBClose#2", 11, SYNCERR_REMOTE_NO_SPACE, 0, {"-"}},
        {"SyncWriteRec#3", 0, SYNCERR_NONE, 0, {"header", "category"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("TALVO_SYNC_FAIL_AT=" + c.value);
        make_patients();
        attach_with("TALVO_SYNC_FAIL_AT", c.value);
        std::vector<SyncResult> results = run_script();
        for (std::size_t call = 1; call <= kScriptCalls; ++call) {
            // Calls after the refused one must succeed again, which is what sets this switch apart
            // from the pulled cable.
            EXPECT_EQ(results[call - 1], call == c.call ? c.code : SYNCERR_NONE) << "call " << call;
        }
        TalvoSyncDetach();
        std::size_t dirty = 0;
        for (const PalmRecord& record : database("MD-pat0-Vsk1").records) {
            dirty += (record.attributes & kPdbRecDirty) != 0;
        }
        EXPECT_EQ(dirty, c.patient_dirty);
        // The marker keeps "no file" apart from an empty list, which would mean a file without
        // records.
        if (c.cc == std::vector<std::string>{"-"}) {
            EXPECT_FALSE(std::filesystem::exists(path_of("MD-cc0-Vsk1")));
        } else {
            std::vector<std::string> texts;
            for (const PalmRecord& record : database("MD-cc0-Vsk1").records) {
                texts.push_back(record_text(record));
            }
            EXPECT_EQ(texts, c.cc);
        }
    }
}

// Registration is call 1 and the first yield call 2, so the second yield and the unregistration
// are already past the limit.
TEST_F(FaultSwitch, YieldAndRegistrationCountAsCalls) {
    attach_with("TALVO_SYNC_FAIL_AFTER", "2");
    std::int32_t handle = 0;
    EXPECT_EQ(SyncRegisterConduit(&handle), SYNCERR_NONE);
    EXPECT_EQ(SyncYieldCycles(1), SYNCERR_NONE);
    EXPECT_EQ(SyncYieldCycles(1), SYNCERR_LOST_CONNECTION);
    EXPECT_EQ(SyncUnregisterConduit(handle), SYNCERR_LOST_CONNECTION);
    // Attaching again starts counting again.
    attach_with("TALVO_SYNC_FAIL_AFTER", "1");
    EXPECT_EQ(SyncYieldCycles(1), SYNCERR_NONE);
    EXPECT_EQ(SyncYieldCycles(1), SYNCERR_LOST_CONNECTION);
}

TEST_F(FaultSwitch, AMistypedSwitchIsRefused) {
    struct Case {
        const char* variable;
        const char* value;
        std::string message;
    };
    // A number must fill its field entirely, so a sign or a trailing space is refused. An
    // operation name must match in full: SyncWrite is not taken for SyncWriteRec. The message
    // repeats the whole value, even if only the part after the colon is wrong.
    const std::vector<Case> cases = {
        {"TALVO_SYNC_FAIL_AFTER", "x", "TALVO_SYNC_FAIL_AFTER: not a number of calls: x"},
        {"TALVO_SYNC_FAIL_AFTER", "-1", "TALVO_SYNC_FAIL_AFTER: not a number of calls: -1"},
        {"TALVO_SYNC_FAIL_AFTER", "3 ", "TALVO_SYNC_FAIL_AFTER: not a number of calls: 3 "},
        {"TALVO_SYNC_FAIL_AT", "0", "TALVO_SYNC_FAIL_AT: not a call number (from 1): 0"},
        {"TALVO_SYNC_FAIL_AT", ":5", "TALVO_SYNC_FAIL_AT: not a call number (from 1): :5"},
        {"TALVO_SYNC_FAIL_AT", "3:", "TALVO_SYNC_FAIL_AT: not a result code: 3:"},
        {"TALVO_SYNC_FAIL_AT", "3:0", "TALVO_SYNC_FAIL_AT: not a result code: 3:0"},
        {"TALVO_SYNC_FAIL_AT", "3:NO_SPACE", "TALVO_SYNC_FAIL_AT: not a result code: 3:NO_SPACE"},
        {"TALVO_SYNC_FAIL_AT", "SyncWrite#2",
         "TALVO_SYNC_FAIL_AT: not a Sync Manager call: SyncWrite#2"},
        {"TALVO_SYNC_FAIL_AT", "SyncWriteRec#0",
         "TALVO_SYNC_FAIL_AT: not a call number (from 1): SyncWriteRec#0"},
        {"TALVO_SYNC_FAIL_AT", "SyncWriteRec#2:x",
         "TALVO_SYNC_FAIL_AT: not a result code: SyncWriteRec#2:x"},
    };
    for (const Case& c : cases) {
        TalvoSyncDetach();
        // Without this, the bad value of an earlier case would stay in the environment beside the
        // new one and could be the one reported.
        clear_switches();
        ::setenv(c.variable, c.value, 1);
        EXPECT_EQ(TalvoSyncAttach(dir_.path().c_str()), SYNCERR_BAD_ARG) << c.value;
        // Read before the next call, which fails too and may replace the message.
        EXPECT_EQ(std::string(TalvoSyncLastError()), c.message);
        SyncDbHandle db = 0;
        // The refused attach leaves nothing attached, so the open fails for that reason and not
        // because "x" is missing.
        EXPECT_EQ(SyncOpenDatabase("x", 0, &db, kRead), SYNCERR_COMM_NOT_INIT);
    }
    // Empty values are no switch.
    clear_switches();
    ::setenv("TALVO_SYNC_FAIL_AFTER", "", 1);
    // The variable is set but empty, and this counts neither as a mistyped number nor as a limit
    // of zero calls.
    EXPECT_EQ(TalvoSyncAttach(dir_.path().c_str()), SYNCERR_NONE);
}

// Samples three codes and one number without a name. That one gives a null pointer, so a caller
// has to check before printing.
TEST(SyncResultNames, EveryResultHasItsName) {
    EXPECT_STREQ(sync_result_name(SYNCERR_NOT_FOUND), "SYNCERR_NOT_FOUND");
    EXPECT_STREQ(sync_result_name(SYNCERR_LOST_CONNECTION), "SYNCERR_LOST_CONNECTION");
    EXPECT_STREQ(sync_result_name(SYNCERR_UNKNOWN_REQUEST), "SYNCERR_UNKNOWN_REQUEST");
    EXPECT_EQ(sync_result_name(0x4008), nullptr);
}

}  // namespace
}  // namespace talvo
