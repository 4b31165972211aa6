// The upload phase through the real library against real handheld directories: which records
// are read, saved and printed, what is traced and asked, and when the handheld's modified
// marks are cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "conduit/conduit_harness.h"
#include "handheld/sync_manager.h"
#include "records/patient_record.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::ConduitHarness;
using testing_support::read_file;
using testing_support::succeeded;
using testing_support::SyncRun;
using testing_support::SyncSettings;

// Runs whole syncs against a handheld directory that the harness builds and checks what each sync
// leaves behind. A test charts records or writes a patient database itself, sets options, calls
// sync(), then compares the returned trace, alerts and log with the files in the records and
// printouts folders. It reads the handheld database again afterwards, because the modified marks
// left there show whether the upload counted as complete. Options and database changes must be in
// place before sync() is called. The mark-clearing rule is all or nothing: one record that fails
// keeps the marks on all the others.
constexpr const char* kPatientDb = "MD-pat0-Vsk1";
// The modified bit of a Palm record's attribute byte; the other bits of that byte are left out of
// every check here.
constexpr std::uint8_t kDirty = 0x40;

// The fixed ids make file names easy to foretell: the name FIRST ONE gives "FIRST ONE A B.pat".
// Lines in extra go last and must bring their own newline.
std::string chart(const std::string& name, const std::string& extra = "") {
    return "NAME = " + name + "\nID1 = A\nID2 = B\nAGE = 40\nSEX = male\nCHIEF COMPLAINT = 1\n" +
           extra;
}

int dirty_records(const PalmDatabase& db) {
    return static_cast<int>(
        std::count_if(db.records.begin(), db.records.end(),
                      [](const PalmRecord& r) { return r.attributes & kDirty; }));
}

// The placeholder turns an absent file into an ordinary mismatch that shows up in the failure
// message.
std::string file_bytes(const std::string& path) {
    return fs::exists(path) ? read_file(path) : "<missing>";
}

// Writes the patient database with count copies of one charted record, each under its own
// patient name, all marked modified.
void make_many_records(ConduitHarness& harness, int count) {
    // The seed's name has 25 characters, more than any name set below; "PATIENT 502" has 11.
    harness.chart_text(chart("SEED WITH ROOM FOR A NAME"));
    PalmDatabase db = harness.database(kPatientDb);
    // A failed ASSERT returns from the function it stands in, so this helper has to return void.
    ASSERT_EQ(db.records.size(), 1u);
    Arecord seed;
    seed.assign_image(db.records[0].data.data(), db.records[0].data.size());
    db.records.clear();
    for (int i = 0; i < count; ++i) {
        Arecord rec = seed;
        rec.set_string(kPatientNameString, ("PATIENT " + std::to_string(i)).c_str());
        // Compacting comes before image() and total_size() are read, so the bytes stored are those
        // of the record in its final form.
        rec.compact();
        PalmRecord record;
        record.attributes = kDirty;
        // Ids run from 1 to count and the database's seed is the next free one: 498 records take 1
        // to 498 and leave the seed at 499.
        record.unique_id = static_cast<std::uint32_t>(i + 1);
        record.data.assign(rec.image(), rec.image() + rec.total_size());
        db.records.push_back(std::move(record));
    }
    db.unique_id_seed = static_cast<std::uint32_t>(count + 1);
    // Replaces the one-record database that charting the seed left in the handheld directory.
    ASSERT_TRUE(
        succeeded(write_palm_database(harness.handheldDir + "/" + kPatientDb + ".pdb", db)));
}

// Tests start with the upload of modified records switched on; one that needs another mode changes
// the option before its first sync.
class ConduitUpload : public ::testing::Test {
  protected:
    ConduitUpload() { harness.set_option("UploadModifiedRecords", 1); }

    // Every record of the handheld's patient database saved byte for byte under its name.
    void expect_saved(const PalmDatabase& db) {
        // The expected file name is built from the record itself, so callers pass only the
        // database. recordsDir already ends in a slash, unlike handheldDir, which needs one added.
        for (const PalmRecord& record : db.records) {
            Arecord rec;
            rec.assign_image(record.data.data(), record.data.size());
            dsstring name;
            build_patient_record_file_name(rec, name);
            EXPECT_EQ(file_bytes(harness.recordsDir + name.c_str()),
                      std::string(record.data.begin(), record.data.end()))
                << name.c_str();
        }
    }

    ConduitHarness harness;
};

TEST_F(ConduitUpload, ModifiedRecordsAreSavedPrintedAndTheirMarksCleared) {
    int charted = harness.chart_samples();
    SyncRun run = harness.sync();
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.traced("patient_db: Opened patient DB\npatient_db: Record count: " +
                           std::to_string(charted) + "\nUploading modified patient records...\n"))
        << run.trace;
    EXPECT_EQ(run.count("-------------------- Uploaded Record # "), charted);
    EXPECT_TRUE(run.traced("Resetting sync flags in palm\npatient_db: database closed\n"));
    // Read anew after the sync, so the marks counted are those stored on the handheld.
    PalmDatabase db = harness.database(kPatientDb);
    EXPECT_EQ(dirty_records(db), 0);
    expect_saved(db);
    EXPECT_EQ(ConduitHarness::files_in(harness.printoutsDir).size(),
              static_cast<std::size_t>(charted));

    // The next sync brings nothing again.
    SyncRun again = harness.sync();
    // The first sync cleared the marks, so no record qualifies now. The reset step still runs when
    // nothing was uploaded.
    EXPECT_EQ(again.count("Uploaded Record # "), 0);
    EXPECT_TRUE(again.traced("Uploading modified patient records...\nResetting sync flags"));
}

TEST_F(ConduitUpload, AnEmptyPatientDatabaseIsCountedAndClosed) {
    PalmDatabase db;
    // Nothing has been charted, so the database is made by hand with its name, creator and type
    // but no records.
    db.name = kPatientDb;
    db.creator = four_char_code("Vsk1");
    db.type = four_char_code("Pat0");
    ASSERT_TRUE(
        succeeded(write_palm_database(harness.handheldDir + "/" + kPatientDb + ".pdb", db)));
    SyncRun run = harness.sync();
    EXPECT_TRUE(
        run.traced("patient_db: Opened patient DB\npatient_db: Record count: 0\n"
                   "patient_db: database closed\n"))
        << run.trace;
    // An empty database is closed without the reset, unlike one that has records of which none is
    // modified.
    EXPECT_FALSE(run.traced("Resetting sync flags"));
    EXPECT_TRUE(ConduitHarness::files_in(harness.recordsDir).empty());
}

TEST_F(ConduitUpload, AHandheldWithoutPatientDatabaseEndsThePhaseAtTheOpen) {
    // No record was charted, so there is no database to open. The failure ends only this phase:
    // the result stays 0 and the template timestamp is read next.
    SyncRun run = harness.sync();
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(
        run.traced("patient_db: Err: Failure opening database\n"
                   "Trying to read palm template timestamp..."))
        << run.trace;
}

TEST_F(ConduitUpload, ARecordOfANewerProgramIsLeftOnTheHandheld) {
    harness.chart_text(chart("FIRST ONE"));
    // The newer record stands between two ordinary ones, so the third shows that the loop goes on
    // after a refusal.
    harness.chart_text(chart("NEWER ONE", "FORMAT VERSION = 3\n"));
    harness.chart_text(chart("THIRD ONE"));
    SyncRun run = harness.sync();
    EXPECT_EQ(run.count("alert: Found record created with newer program\n Conduit must be "
                        "upgraded\n"),
              1);
    EXPECT_TRUE(run.traced("Error processing records, sync flags not reset"));
    EXPECT_EQ(ConduitHarness::files_in(harness.recordsDir),
              (std::vector<std::string>{"FIRST ONE A B.pat", "THIRD ONE A B.pat"}));
    EXPECT_EQ(ConduitHarness::files_in(harness.printoutsDir),
              (std::vector<std::string>{"FIRST ONE A B.txt", "THIRD ONE A B.txt"}));
    // All three marks stay, also those of the two records that were saved and printed, so the next
    // sync takes them again.
    EXPECT_EQ(dirty_records(harness.database(kPatientDb)), 3);
}

TEST_F(ConduitUpload, ARecordWithoutItsTemplateIsSavedButNotPrinted) {
    // A timestamp that matches no template makes the printing fail after the record has been
    // saved.
    harness.chart_text(chart("NO TEMPLATE", "TEMPLATE TIMESTAMP = 12345\n"));
    SyncRun run = harness.sync();
    EXPECT_TRUE(run.traced("patient's template time_t = 12345\n"));
    EXPECT_TRUE(
        run.traced("No such file :(\nCouldn't find a template!\n"
                   "Couldn't find appdef for patient record.\n"))
        << run.trace;
    EXPECT_TRUE(run.traced("Error processing records, sync flags not reset"));
    EXPECT_EQ(ConduitHarness::files_in(harness.recordsDir),
              std::vector<std::string>{"NO TEMPLATE A B.pat"});
    EXPECT_TRUE(ConduitHarness::files_in(harness.printoutsDir).empty());
    // Saving alone is not enough to clear the mark when a printout was asked for and failed.
    EXPECT_EQ(dirty_records(harness.database(kPatientDb)), 1);
}

// A handheld record that is a valid record but whose field data would begin inside the fixed
// slots is the physician's data: saved byte for byte, not printed, the user and the HotSync
// log told, and the marks left so that it comes again. The good records around it go through.
TEST_F(ConduitUpload, ARecordThatIsNotAValidPatientRecordIsSavedButNotPrinted) {
    harness.chart_text(chart("FIRST ONE"));
    harness.chart_text(chart("BAD BIT"));
    harness.chart_text(chart("BAD STRING"));
    harness.chart_text(chart("LAST ONE"));
    PalmDatabase db = harness.database(kPatientDb);
    // The damage below goes by index, in the order of charting, so the count is checked before any
    // record is touched.
    ASSERT_EQ(db.records.size(), 4u);
    struct Damage {
        // One spoiled record: its place in the database, the slot overwritten, the value put there
        // and the reason the conduit must give for it.
        std::size_t index;
        std::int32_t slot;
        std::uint16_t value;
        std::string reason;
    };
    // Each value lies below the least its slot may hold: 12 is under 141 for the bit slot and 0 is
    // under 136 for the string slot.
    const Damage damages[] = {
        {1, kFirstFieldBitSlot, 12, "first field bit 12 is below 141"},
        {2, kFirstFieldStringSlot, 0, "first field string 0 is below 136"},
    };
    for (const Damage& d : damages) {
        Arecord rec;
        rec.assign_image(db.records[d.index].data.data(), db.records[d.index].data.size());
        rec.set_int16(d.slot, d.value);
        // The spoiled image goes back into db, which is both written to the handheld and used
        // later as the expected file content.
        db.records[d.index].data.assign(rec.image(), rec.image() + rec.total_size());
    }
    ASSERT_TRUE(
        succeeded(write_palm_database(harness.handheldDir + "/" + kPatientDb + ".pdb", db)));

    SyncRun run = harness.sync();
    EXPECT_EQ(run.result, 0);
    // db is the copy from before the sync, so this proves that the damaged bytes were saved
    // without any repair.
    expect_saved(db);
    EXPECT_EQ(ConduitHarness::files_in(harness.recordsDir),
              (std::vector<std::string>{"BAD BIT A B.pat", "BAD STRING A B.pat",
                                        "FIRST ONE A B.pat", "LAST ONE A B.pat"}));
    EXPECT_EQ(ConduitHarness::files_in(harness.printoutsDir),
              (std::vector<std::string>{"FIRST ONE A B.txt", "LAST ONE A B.txt"}));
    for (const Damage& d : damages) {
        std::string name = d.index == 1 ? "BAD BIT A B.pat" : "BAD STRING A B.pat";
        // The trace gives the full path of the saved file, while the alert and the HotSync log
        // give only its name.
        EXPECT_EQ(run.count("Not printed, not a valid patient record (" + d.reason +
                            "): " + harness.recordsDir + name + "\n"),
                  1)
            << run.trace;
        EXPECT_EQ(run.count("alert: A patient record was saved but not printed: it is not a "
                            "valid patient record (" +
                            d.reason +
                            ").\nIt stays marked on the Palm and is uploaded again at the "
                            "next HotSync.\nSaved as: " +
                            name + "\n"),
                  1)
            << run.trace;
        EXPECT_NE(run.log.find("TALVO: record saved but not printed, not a valid patient "
                               "record (" +
                               d.reason + "): " + name + "\n"),
                  std::string::npos)
            << run.log;
    }
    EXPECT_TRUE(run.traced("Error processing records, sync flags not reset"));
    // The two good records were printed, yet they stay marked as well, because the marks are
    // cleared for all records or for none.
    EXPECT_EQ(dirty_records(harness.database(kPatientDb)), 4);
}

// A patient name of 300 characters: the record's file and its printout are named within the
// longest name their folders allow, cut at the end of "PATIENT ID1 ID2".
TEST_F(ConduitUpload, APatientNameTooLongForAFileNameIsSavedAndPrintedUnderCutNames) {
    // Uncut, the file name would have 300 + 4 + 4 = 308 characters. The cut leaves 251 letters
    // plus the four of ".pat", 255 in all, and the ids fall away with the end of the name.
    harness.chart_text(chart(std::string(300, 'L')));
    SyncRun run = harness.sync();
    EXPECT_EQ(run.result, 0);
    PalmDatabase db = harness.database(kPatientDb);
    expect_saved(db);
    EXPECT_EQ(ConduitHarness::files_in(harness.recordsDir),
              std::vector<std::string>{std::string(251, 'L') + ".pat"});
    EXPECT_EQ(ConduitHarness::files_in(harness.printoutsDir),
              std::vector<std::string>{std::string(251, 'L') + ".txt"});
    EXPECT_TRUE(run.traced("Resetting sync flags in palm"));
    EXPECT_EQ(dirty_records(db), 0);
}

TEST_F(ConduitUpload, WithBothPrintOptionsClearRecordsAreOnlySaved) {
    harness.set_option("PrintToFile", 0);
    harness.chart_samples();
    SyncRun run = harness.sync();
    EXPECT_FALSE(run.traced("Printing patient record"));
    // With no printing wanted the record's template is not even looked up.
    EXPECT_FALSE(run.traced("patient's template time_t"));
    EXPECT_TRUE(run.traced("Resetting sync flags in palm"));
    PalmDatabase db = harness.database(kPatientDb);
    expect_saved(db);
    // Here saving is all that was asked for, so it is enough to clear the marks.
    EXPECT_EQ(dirty_records(db), 0);
    EXPECT_TRUE(ConduitHarness::files_in(harness.printoutsDir).empty());
}

TEST_F(ConduitUpload, UploadAllRecordsTakesEveryRecordModifiedOrNot) {
    // The fixture switched this on, so it has to be cleared for the upload of all records to be
    // tested alone.
    harness.set_option("UploadModifiedRecords", 0);
    harness.set_option("UploadAllRecords", 1);
    int charted = harness.chart_samples();
    // Only the first record is still marked modified.
    PalmDatabase db = harness.database(kPatientDb);
    for (std::size_t i = 1; i < db.records.size(); ++i) {
        // The complement is computed as an int, so it is cast back to a byte: ~0x40 becomes 0xBF,
        // which clears the mark and keeps the other seven bits.
        db.records[i].attributes &= static_cast<std::uint8_t>(~kDirty);
    }
    ASSERT_TRUE(
        succeeded(write_palm_database(harness.handheldDir + "/" + kPatientDb + ".pdb", db)));
    SyncRun run = harness.sync();
    EXPECT_TRUE(run.traced("Uploading ALL patient records...\n"));
    for (int i = 0; i < charted; ++i) {
        // Uploaded records are numbered from 0, so the last number is charted - 1.
        EXPECT_TRUE(run.traced("-------------------- Uploaded Record # " + std::to_string(i) +
                               " -----------------\n"));
    }
    db = harness.database(kPatientDb);
    expect_saved(db);
    EXPECT_EQ(dirty_records(db), 0);
}

class ManyRecords : public ::testing::Test {
  protected:
    ManyRecords()
        : owned(testing_support::make_harness_in_memory(testing_support::kErTemplate)),
          harness(*owned) {
        harness.set_option("UploadModifiedRecords", 1);
        // Printing is off, so these tests exercise only reading, saving and clearing marks.
        harness.set_option("PrintToFile", 0);
    }
    // Must be declared before harness: members are initialized in the order of declaration, and
    // the reference is bound to what this pointer owns.
    std::unique_ptr<ConduitHarness> owned;
    ConduitHarness& harness;
};

TEST_F(ManyRecords, FourHundredNinetyEightModifiedRecordsAreAllUploaded) {
    make_many_records(harness, 498);
    SyncRun run = harness.sync();
    EXPECT_EQ(run.count("Uploaded Record # "), 498);
    EXPECT_TRUE(run.traced("Resetting sync flags in palm"));
    // Counting files as well as trace lines shows that no record overwrote another; the names run
    // from PATIENT 0 to PATIENT 497.
    EXPECT_EQ(ConduitHarness::files_in(harness.recordsDir).size(), 498u);
    EXPECT_EQ(dirty_records(harness.database(kPatientDb)), 0);
}

TEST_F(ManyRecords, TheAttemptLimitFollowsTheDatabaseSoFiveHundredThreeAllComeOff) {
    make_many_records(harness, 503);
    SyncRun run = harness.sync();
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.count("Uploaded Record # "), 503);
    // The sync must take all 503 records without giving up on the count, and must go on to clear
    // the marks.
    EXPECT_FALSE(run.traced("Too many records in palm device.")) << run.trace;
    EXPECT_TRUE(run.traced("Resetting sync flags in palm"));
    EXPECT_EQ(ConduitHarness::files_in(harness.recordsDir).size(), 503u);
    EXPECT_EQ(dirty_records(harness.database(kPatientDb)), 0);
    EXPECT_NE(run.log.find(" 20 TALVO"), std::string::npos) << run.log;
}

TEST_F(ConduitUpload, APrintoutThatCannotBeMadeIsToldForItsRecordAndTheSyncGoesOn) {
    // Switches on the template check that follows the upload, so that its trace can show the sync
    // went on.
    harness.set_option("DownloadModifiedTemplates", 1);
    // This folder is never created, so each printout fails to open while the records folder still
    // works.
    harness.set("PrintoutDir", harness.installDir + "no-such-folder/");
    int charted = harness.chart_samples();
    SyncRun run = harness.sync(SyncSettings{eFast, "yes,yes,yes"});
    EXPECT_EQ(run.result, 0);
    // Each record is saved and told of, naming the printout file and why it was not made.
    EXPECT_EQ(run.count("alert: Patient record of "), charted) << run.trace;
    EXPECT_TRUE(run.traced(harness.installDir + "no-such-folder/"));
    EXPECT_TRUE(
        run.traced(".txt: Failure opening text file for printing: No such file or "
                   "directory"))
        << run.trace;
    EXPECT_EQ(static_cast<int>(ConduitHarness::files_in(harness.recordsDir).size()), charted);
    // Every record was saved but none was printed, so all the marks remain and the next sync can
    // try again.
    EXPECT_EQ(dirty_records(harness.database(kPatientDb)), charted);
    // The rest of the sync ran: the template check, and the closing entries.
    EXPECT_TRUE(run.traced("Trying to read palm template timestamp"));
    EXPECT_NE(run.log.find(" 20 TALVO"), std::string::npos) << run.log;
    // One entry per record besides the opening, closing and summary entries.
    EXPECT_EQ(static_cast<int>(std::count(run.log.begin(), run.log.end(), '\n')) - 3, charted)
        << run.log;

    // With the folder back, the next sync prints them all and clears the marks.
    harness.set("PrintoutDir", harness.printoutsDir);
    SyncRun next = harness.sync(SyncSettings{eFast, "yes,yes,yes"});
    EXPECT_EQ(static_cast<int>(ConduitHarness::files_in(harness.printoutsDir).size()), charted);
    EXPECT_EQ(dirty_records(harness.database(kPatientDb)), 0);
}

TEST_F(ConduitUpload, EachRecordFileIsWholeOnDiskBeforeTheNextRecordIsRead) {
    harness.chart_samples();
    PalmDatabase db = harness.database(kPatientDb);
    // The progress callback is a plain function pointer and its lambda can capture nothing, so the
    // state it needs travels through the context pointer.
    struct Watch {
        ConduitHarness* harness;
        int reads = 0;
        std::vector<std::string> problems;
    } watch{&harness, 0, {}};
    TalvoSyncSetProgress(
        [](const char* text, void* context) {
            auto* w = static_cast<Watch*>(context);
            // rfind with position 0 tests for a prefix; other progress texts are passed over.
            if (std::string(text).rfind("Reading MD-pat0-Vsk1: record ", 0) != 0) {
                return;
            }
            // Every record read before this one is saved, and nothing else lies there.
            auto files = ConduitHarness::files_in(w->harness->recordsDir);
            // The text comes before its record is read, so reads counts the records before it: at
            // the third record it is 2 and exactly two files must be there. A third file, such as
            // a temporary one, would be noted as a problem.
            if (files.size() != static_cast<std::size_t>(w->reads)) {
                w->problems.push_back(std::string(text) + ": " + std::to_string(files.size()) +
                                      " files");
            }
            ++w->reads;
        },
        &watch);
    SyncRun run = harness.sync();
    // The callback holds a pointer to the local watch, so it is taken out before watch goes out of
    // scope.
    TalvoSyncSetProgress(nullptr, nullptr);
    // Without this check a callback that never fired would leave problems empty and the test would
    // pass.
    EXPECT_EQ(watch.reads, static_cast<int>(db.records.size()));
    // The message is evaluated only when the check fails, and then problems has a first element.
    EXPECT_TRUE(watch.problems.empty()) << watch.problems.front();
    expect_saved(db);
}

}  // namespace
}  // namespace talvo
