// The record journal: the last line naming a file tells what it holds, every reader sees the
// lines another one appended or rewrote, damage never stops a sync and is written away, and
// dead lines are dropped once they outnumber the live ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"
#include "conduit/record_journal.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

class Journal : public ::testing::Test {
  protected:
    Journal() : folder(dir.path().string() + "/") {}
    std::string journal_file() const { return folder + kRecordJournalName; }

    TempDir dir;
    std::string folder;
};

TEST_F(Journal, TheLastLineOfAFileTellsWhatItHoldsAndOtherReadersSeeNewLines) {
    RecordJournal writer;
    RecordJournal reader;
    ASSERT_TRUE(writer.refresh(folder));
    ASSERT_TRUE(reader.refresh(folder));
    EXPECT_TRUE(writer.holding(1).empty());
    ASSERT_TRUE(writer.append(0xABCDEF, "DOE JOHN A B.pat", 0));
    ASSERT_TRUE(writer.append(0xABCDEF, "DOE JOHN A B.pat", kPrintedToPrinter));
    ASSERT_TRUE(writer.append(7, "ROE JANE  .pat", kPrintedToFile));
    // Destinations of the same bytes in the same file add up; other bytes in it start anew.
    ASSERT_TRUE(writer.append(0xABCDEF, "DOE JOHN A B.pat", kPrintedToFile));
    ASSERT_TRUE(writer.append(7, "DOE JOHN A B (2).pat", kPrintedToFile));
    ASSERT_TRUE(writer.append(9, "ROE JANE  .pat", 0));

    ASSERT_TRUE(reader.refresh(folder));
    for (const RecordJournal* journal : {&writer, &reader}) {
        std::vector<JournalEntry> doe = journal->holding(0xABCDEF);
        ASSERT_EQ(doe.size(), 1u);
        EXPECT_EQ(doe[0].fileName, "DOE JOHN A B.pat");
        EXPECT_EQ(doe[0].printed, kPrintedToFile | kPrintedToPrinter);
        std::vector<JournalEntry> seven = journal->holding(7);
        ASSERT_EQ(seven.size(), 1u);  // ROE JANE's file holds other bytes now
        EXPECT_EQ(seven[0].fileName, "DOE JOHN A B (2).pat");
        ASSERT_NE(journal->of_file("ROE JANE  .pat"), nullptr);
        EXPECT_EQ(journal->of_file("ROE JANE  .pat")->digest, 9u);
        EXPECT_EQ(journal->of_file("ROE JANE  .pat")->printed, 0u);
    }
    EXPECT_EQ(reader.line_count(), 6u);
}

TEST_F(Journal, DamageIsDroppedWhenTheJournalIsWrittenAgain) {
    const std::string good = journal_line(42, "DOE JOHN A B.pat", kPrintedToFile);
    write_file(journal_file(), "garbage\n" + good + "00000000000000zz\tfile\tX.pat\n" +
                                   "0000000000000001\tfile\t../outside.pat\n" +
                                   "000000000000002a\tfi");
    write_file(folder + "DOE JOHN A B.pat", "record");
    RecordJournal journal;
    ASSERT_TRUE(journal.refresh(folder));
    ASSERT_EQ(journal.holding(42).size(), 1u);
    EXPECT_TRUE(journal.holding(1).empty());  // a name outside the folder is not taken
    // A line appended after one cut short stands on a line of its own.
    ASSERT_TRUE(journal.append(43, "ROE JANE  .pat", 0));
    RecordJournal again;
    ASSERT_TRUE(again.refresh(folder));
    EXPECT_EQ(again.holding(43).size(), 1u);
    EXPECT_EQ(again.holding(42).size(), 1u);

    write_file(folder + "ROE JANE  .pat", "record");
    ASSERT_TRUE(again.compact_if_due());
    EXPECT_EQ(read_file(journal_file()), good + journal_line(43, "ROE JANE  .pat", 0));
}

TEST_F(Journal, DeadLinesAreDroppedOnceTheyOutnumberTheLiveOnesAndReadersFollow) {
    write_file(folder + "A.pat", "a");
    write_file(folder + "B.pat", "b");
    RecordJournal journal;
    RecordJournal other;
    ASSERT_TRUE(journal.refresh(folder));
    ASSERT_TRUE(other.refresh(folder));
    ASSERT_TRUE(journal.append(1, "A.pat", 0));
    ASSERT_TRUE(journal.append(2, "B.pat", 0));
    ASSERT_TRUE(journal.append(1, "A.pat", kPrintedToFile));
    ASSERT_TRUE(journal.append(3, "GONE.pat", 0));  // a file deleted since
    ASSERT_TRUE(journal.compact_if_due());          // 1 dead, 3 live: nothing to do
    EXPECT_EQ(journal.line_count(), 4u);
    ASSERT_TRUE(journal.append(2, "B.pat", kPrintedToPrinter));
    ASSERT_TRUE(journal.append(2, "B.pat", kPrintedToFile));
    ASSERT_TRUE(journal.append(1, "A.pat", kPrintedToPrinter));
    ASSERT_TRUE(journal.compact_if_due());  // 4 dead, 3 live
    EXPECT_EQ(read_file(journal_file()),
              journal_line(2, "B.pat", kPrintedToFile | kPrintedToPrinter) +
                  journal_line(1, "A.pat", kPrintedToFile | kPrintedToPrinter));

    // The other reader finds the journal replaced and reads it whole again.
    ASSERT_TRUE(other.refresh(folder));
    EXPECT_EQ(other.line_count(), 2u);
    EXPECT_EQ(other.holding(1).at(0).printed, kPrintedToFile | kPrintedToPrinter);
    EXPECT_TRUE(other.holding(3).empty());
    ASSERT_TRUE(other.append(4, "C.pat", 0));
    ASSERT_TRUE(journal.refresh(folder));
    EXPECT_EQ(journal.holding(4).size(), 1u);
}

// A journal written again in the same file (as one that takes a freed inode would look) is
// read whole again, not from where the earlier one ended.
TEST_F(Journal, AJournalWrittenAgainInPlaceIsReadWholeAgain) {
    RecordJournal reader;
    write_file(journal_file(), journal_line(1, "A.pat", 0) + journal_line(2, "B.pat", 0));
    ASSERT_TRUE(reader.refresh(folder));
    write_file(journal_file(), journal_line(3, "C.pat", kPrintedToFile) +
                                   journal_line(4, "D.pat", kPrintedToFile) +
                                   journal_line(5, "E.pat", kPrintedToFile));
    ASSERT_TRUE(reader.refresh(folder));
    EXPECT_EQ(reader.line_count(), 3u);
    EXPECT_TRUE(reader.holding(1).empty());
    EXPECT_EQ(reader.holding(3).size(), 1u);
    EXPECT_EQ(reader.holding(5).size(), 1u);
}

TEST_F(Journal, AJournalThatCannotBeReadOrWrittenSaysSo) {
    RecordJournal journal;
    ASSERT_TRUE(journal.refresh(dir.file("no-such-folder") + "/"));  // missing: empty
    Status written = journal.append(5, "DOE JOHN A B.pat", kPrintedToFile);
    EXPECT_FALSE(written);
    ASSERT_EQ(journal.holding(5).size(), 1u);  // kept in memory for this sync
    EXPECT_EQ(journal.holding(5)[0].printed, kPrintedToFile);

    fs::create_directories(journal_file());  // a folder where the journal belongs
    RecordJournal blocked;
    EXPECT_FALSE(blocked.refresh(folder));
    EXPECT_FALSE(blocked.append(6, "X.pat", 0));
}

}  // namespace
}  // namespace talvo
