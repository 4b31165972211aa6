// Saving a patient-record file without losing an earlier one: whatever holds the record's name
// (an earlier record with its printout and PDF, or a printout without its record) is kept
// under the first numbered name that none of the three files takes, the same bytes are not
// written again, and a keeping cut short anywhere is finished by the next holder of the lock.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/patient_record_maker.h"
#include "common/test_support.h"
#include "records/record_saving.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::make_patient_record;
using testing_support::PatientSample;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

std::string bytes_of(const Arecord& rec) {
    return std::string(reinterpret_cast<const char*>(rec.image()), rec.total_size());
}

constexpr const char* kBase = "UNKNOWN MALE ID1 ID2";

class RecordSaving : public ::testing::Test {
  protected:
    RecordSaving() {
        folders.records = dir.file("records") + "/";
        folders.printouts = dir.file("printouts") + "/";
        folders.pdfs = dir.file("pdf") + "/";
        for (const std::string& d : {folders.records, *folders.printouts, *folders.pdfs}) {
            fs::create_directories(d);
        }
    }

    Arecord record(const std::string& age) {
        PatientSample sample;
        sample.name = "UNKNOWN MALE";
        sample.age = age;
        Arecord rec;
        make_patient_record(sample, rec);
        return rec;
    }

    SavedRecord save(const Arecord& rec) {
        RecordFolderLock lock;
        EXPECT_TRUE(lock.acquire(folders).is_ok());
        return save_patient_record(lock, rec, folders, kBase);
    }

  public:
    std::string pat(const std::string& base) const { return record_path(folders, base); }
    std::string txt(const std::string& base) const { return printout_path(folders, base); }
    std::string pdf(const std::string& base) const { return pdf_path(folders, base); }

  protected:
    TempDir dir;
    RecordFolders folders;
};

TEST_F(RecordSaving, AnEarlierRecordOfTheNameIsKeptWithItsPrintoutsAndTheNewestTakesThePlainName) {
    Arecord first = record("40");
    Arecord second = record("41");
    Arecord third = record("42");
    EXPECT_TRUE(save(first).written);
    write_file(txt(kBase), "first chart");
    write_file(pdf(kBase), "first pdf");
    // (2) is taken by a PDF alone: the whole set moves to the first number free for all three.
    write_file(pdf("UNKNOWN MALE ID1 ID2 (2)"), "someone else's");

    SavedRecord saved = save(second);
    EXPECT_TRUE(saved.written);
    EXPECT_EQ(saved.base, kBase);
    EXPECT_EQ(saved.keptRecord, "UNKNOWN MALE ID1 ID2 (3).pat");
    EXPECT_EQ(read_file(pat(kBase)), bytes_of(second));
    EXPECT_EQ(read_file(pat("UNKNOWN MALE ID1 ID2 (3)")), bytes_of(first));
    EXPECT_EQ(read_file(txt("UNKNOWN MALE ID1 ID2 (3)")), "first chart");
    EXPECT_EQ(read_file(pdf("UNKNOWN MALE ID1 ID2 (3)")), "first pdf");
    EXPECT_FALSE(fs::exists(txt(kBase)));
    EXPECT_FALSE(fs::exists(pdf(kBase)));
    EXPECT_EQ(read_file(pdf("UNKNOWN MALE ID1 ID2 (2)")), "someone else's");
    EXPECT_FALSE(fs::exists(folders.records + kKeepingNoteName));

    // The same bytes again: the same record, nothing written or kept.
    SavedRecord same = save(second);
    EXPECT_FALSE(same.written);
    EXPECT_TRUE(same.keptRecord.empty());

    // A third: the second is kept under the next number free for all three, the first stays.
    EXPECT_EQ(save(third).keptRecord, "UNKNOWN MALE ID1 ID2 (4).pat");
    EXPECT_EQ(read_file(pat("UNKNOWN MALE ID1 ID2 (4)")), bytes_of(second));
    EXPECT_EQ(read_file(pat("UNKNOWN MALE ID1 ID2 (3)")), bytes_of(first));
    EXPECT_EQ(read_file(pat(kBase)), bytes_of(third));
}

TEST_F(RecordSaving, WhatHoldsTheNameWithoutItsRecordIsKeptAndNeverOverwritten) {
    struct Case {
        const char* what;
        std::function<void(RecordSaving&)> place;
        std::string kept;  // where what held the name goes
    };
    const std::string outside = dir.file("outside.pat");
    write_file(outside, "not ours");
    const std::vector<Case> cases = {
        {"a printout whose record was deleted",
         [](RecordSaving& t) { write_file(t.txt(kBase), "earlier chart"); },
         "UNKNOWN MALE ID1 ID2 (2).txt"},
        {"a PDF whose record was deleted",
         [](RecordSaving& t) { write_file(t.pdf(kBase), "earlier pdf"); },
         "UNKNOWN MALE ID1 ID2 (2).pdf"},
        {"a link at the record's name",
         [&](RecordSaving& t) { fs::create_symlink(outside, t.pat(kBase)); },
         "UNKNOWN MALE ID1 ID2 (2).pat"},
        {"a folder at the record's name",
         [](RecordSaving& t) { fs::create_directories(t.pat(kBase)); },
         "UNKNOWN MALE ID1 ID2 (2).pat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& d : {folders.records, *folders.printouts, *folders.pdfs}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        c.place(*this);
        Arecord rec = record("40");
        SavedRecord saved = save(rec);
        EXPECT_TRUE(saved.written);
        EXPECT_EQ(read_file(pat(kBase)), bytes_of(rec));
        const std::string kept = saved.keptRecord.empty()
                                     ? (saved.keptOthers.empty() ? "" : saved.keptOthers[0])
                                     : saved.keptRecord;
        EXPECT_EQ(kept, c.kept);
        EXPECT_FALSE(fs::exists(txt(kBase)));
        EXPECT_FALSE(fs::exists(pdf(kBase)));
    }
    EXPECT_EQ(read_file(outside), "not ours");
}

// A keeping cut short between any two of its steps: the note written, and none, some or all
// of the files moved (a move by link possibly cut between its link and its unlink). Taking the
// lock finishes it: the earlier record's three files together under the numbered name.
TEST_F(RecordSaving, AKeepingCutShortAnywhereIsFinishedByTheNextHolderOfTheLock) {
    const std::string kept = "UNKNOWN MALE ID1 ID2 (2)";
    const std::vector<FileMove> moves = {
        {pdf(kBase), pdf(kept)}, {txt(kBase), txt(kept)}, {pat(kBase), pat(kept)}};
    for (std::size_t made = 0; made <= moves.size(); ++made) {
        for (bool linked_only : {false, true}) {
            if (linked_only && made == moves.size()) {
                continue;
            }
            SCOPED_TRACE(std::to_string(made) + " moved" +
                         (linked_only ? ", one more linked" : ""));
            for (const std::string& d : {folders.records, *folders.printouts, *folders.pdfs}) {
                fs::remove_all(d);
                fs::create_directories(d);
            }
            write_file(pat(kBase), "earlier record");
            write_file(txt(kBase), "earlier chart");
            write_file(pdf(kBase), "earlier pdf");
            std::string note;
            for (const FileMove& move : moves) {
                note += move.first + "\t" + move.second + "\n";
            }
            write_file(folders.records + kKeepingNoteName, note);
            for (std::size_t i = 0; i < made; ++i) {
                fs::rename(moves[i].first, moves[i].second);
            }
            if (linked_only) {
                fs::create_hard_link(moves[made].first, moves[made].second);
            }

            RecordFolderLock lock;
            ASSERT_TRUE(lock.acquire(folders).is_ok());
            EXPECT_EQ(read_file(pat(kept)), "earlier record");
            EXPECT_EQ(read_file(txt(kept)), "earlier chart");
            EXPECT_EQ(read_file(pdf(kept)), "earlier pdf");
            for (const std::string& path :
                 {pat(kBase), txt(kBase), pdf(kBase), folders.records + kKeepingNoteName}) {
                EXPECT_FALSE(fs::exists(path)) << path;
            }
        }
    }
}

// Where the file system cannot rename without replacing, a link and an unlink do it; where it
// cannot link either, the record is not saved and nothing is replaced or lost.
TEST_F(RecordSaving, WithoutANoReplaceRenameTheKeepingLinksOrRefusesNeverReplaces) {
    struct Case {
        const char* fault;
        bool saved;
    };
    for (const Case& c : {Case{"noreplace", true}, Case{"nolink", false}}) {
        SCOPED_TRACE(c.fault);
        for (const std::string& d : {folders.records, *folders.printouts, *folders.pdfs}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        Arecord first = record("40");
        Arecord second = record("41");
        save(first);
        write_file(txt(kBase), "first chart");
        ::setenv("TALVO_RENAME_FAULT", c.fault, 1);
        std::string failure = testing_support::exception_message([&] { save(second); });
        ::unsetenv("TALVO_RENAME_FAULT");
        if (c.saved) {
            EXPECT_EQ(failure, "<no failure>");
            EXPECT_EQ(read_file(pat(kBase)), bytes_of(second));
            EXPECT_EQ(read_file(pat("UNKNOWN MALE ID1 ID2 (2)")), bytes_of(first));
            EXPECT_EQ(read_file(txt("UNKNOWN MALE ID1 ID2 (2)")), "first chart");
        } else {
            EXPECT_NE(failure.find("cannot keep the earlier record"), std::string::npos) << failure;
            EXPECT_NE(failure.find("the file system can rename only by replacing"),
                      std::string::npos)
                << failure;
            EXPECT_EQ(read_file(pat(kBase)), bytes_of(first));
            EXPECT_EQ(read_file(txt(kBase)), "first chart");
            EXPECT_FALSE(fs::exists(pat("UNKNOWN MALE ID1 ID2 (2)")));
            EXPECT_FALSE(fs::exists(folders.records + kKeepingNoteName));
        }
    }
}

TEST(NumberedRecordBase, TheNumberFollowsTheBaseWhichIsCutToFit) {
    struct Case {
        std::string base;
        int n;
        std::size_t longest;
        std::string expected;
    };
    for (const Case& c : {Case{"DOE JOHN A B", 2, 251, "DOE JOHN A B (2)"},
                          Case{"DOE JOHN A B", 12, 251, "DOE JOHN A B (12)"},
                          Case{"ABCDEFGHIJ", 2, 10, "ABCDEF (2)"}}) {
        EXPECT_EQ(numbered_record_base(c.base, c.n, c.longest), c.expected) << c.base;
    }
}

}  // namespace
}  // namespace talvo
