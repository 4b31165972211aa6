// The record journal: what it reads back, and that a damaged journal never stops a sync: a
// line cut short by a kill or garbage is dropped and the good lines are kept.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "conduit/record_journal.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(RecordJournal, EntriesAreReadBackLatestLastAcrossLoads) {
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    RecordJournal journal;
    journal.load(folder);
    EXPECT_EQ(journal.find(1), nullptr);
    ASSERT_TRUE(journal.append(0xABCDEF, "DOE JOHN A B.pat", 0));
    ASSERT_TRUE(journal.append(0xABCDEF, "DOE JOHN A B.pat", kPrintedToFile | kPrintedToPrinter));
    ASSERT_TRUE(journal.append(7, "ROE JANE  .pat", kPrintedToPrinter));

    RecordJournal again;
    again.load(folder);
    const std::vector<JournalEntry>* entries = again.find(0xABCDEF);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(entries->back().fileName, "DOE JOHN A B.pat");
    EXPECT_EQ(entries->back().printed, kPrintedToFile | kPrintedToPrinter);
    ASSERT_NE(again.find(7), nullptr);
    EXPECT_EQ(again.find(7)->front().fileName, "ROE JANE  .pat");
    EXPECT_EQ(read_file(again.path()), journal_line(0xABCDEF, "DOE JOHN A B.pat", 0) +
                                           journal_line(0xABCDEF, "DOE JOHN A B.pat", 3) +
                                           journal_line(7, "ROE JANE  .pat", kPrintedToPrinter));
}

TEST(RecordJournal, ADamagedJournalKeepsItsGoodLinesAndIsWrittenAgain) {
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::string good = journal_line(42, "DOE JOHN A B.pat", kPrintedToFile);
    write_file(folder + kRecordJournalName, "garbage\n" + good + "00000000000000zz\tfile\tX.pat\n" +
                                                "0000000000000001\tfile\t../outside.pat\n" +
                                                "000000000000002a\tfi");
    RecordJournal journal;
    journal.load(folder);
    ASSERT_NE(journal.find(42), nullptr);
    EXPECT_EQ(journal.find(42)->size(), 1u);
    EXPECT_EQ(journal.find(1), nullptr);  // a name outside the folder is not taken
    EXPECT_EQ(read_file(folder + kRecordJournalName), good);
    EXPECT_TRUE(journal.append(43, "ROE JANE  .pat", 0));
    EXPECT_EQ(read_file(folder + kRecordJournalName), good + journal_line(43, "ROE JANE  .pat", 0));
}

TEST(RecordJournal, AJournalThatCannotBeWrittenIsKeptInMemory) {
    TempDir dir;
    RecordJournal journal;
    journal.load(dir.file("no-such-folder") + "/");
    EXPECT_FALSE(journal.append(5, "DOE JOHN A B.pat", kPrintedToFile));
    ASSERT_NE(journal.find(5), nullptr);
    EXPECT_EQ(journal.find(5)->back().printed, kPrintedToFile);
}

}  // namespace
}  // namespace talvo
