// Saving a patient-record file without losing an earlier one: an earlier file of the name
// holding other bytes is kept under the first free numbered name with its printouts, the same
// bytes are not written again, and the numbered name fits the folder's name limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

class RecordSaving : public ::testing::Test {
  protected:
    RecordSaving() {
        records = dir.file("records") + "/";
        companions.printoutDir = dir.file("printouts") + "/";
        companions.pdfDir = dir.file("pdf") + "/";
        for (const std::string& d : {records, companions.printoutDir, companions.pdfDir}) {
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

    TempDir dir;
    std::string records;
    RecordCompanions companions;
};

TEST_F(RecordSaving, AnEarlierRecordOfTheNameIsKeptWithItsPrintoutsAndTheNewestTakesThePlainName) {
    const std::string name = "UNKNOWN MALE ID1 ID2.pat";
    Arecord first = record("40");
    Arecord second = record("41");
    Arecord third = record("42");
    EXPECT_TRUE(save_patient_record(first, records, name, companions).written);
    write_file(companions.printoutDir + "UNKNOWN MALE ID1 ID2.txt", "first chart");
    write_file(companions.pdfDir + "UNKNOWN MALE ID1 ID2.pdf", "first pdf");
    // (2) is taken by a PDF alone: the whole set moves to the first number free for all three.
    write_file(companions.pdfDir + "UNKNOWN MALE ID1 ID2 (2).pdf", "someone else's");

    SavedRecord saved = save_patient_record(second, records, name, companions);
    EXPECT_TRUE(saved.written);
    EXPECT_EQ(saved.keptName, "UNKNOWN MALE ID1 ID2 (3).pat");
    EXPECT_EQ(read_file(records + name), bytes_of(second));
    EXPECT_EQ(read_file(records + "UNKNOWN MALE ID1 ID2 (3).pat"), bytes_of(first));
    EXPECT_EQ(read_file(companions.printoutDir + "UNKNOWN MALE ID1 ID2 (3).txt"), "first chart");
    EXPECT_EQ(read_file(companions.pdfDir + "UNKNOWN MALE ID1 ID2 (3).pdf"), "first pdf");
    EXPECT_FALSE(fs::exists(companions.printoutDir + "UNKNOWN MALE ID1 ID2.txt"));
    EXPECT_EQ(read_file(companions.pdfDir + "UNKNOWN MALE ID1 ID2 (2).pdf"), "someone else's");

    // The same bytes again: the same record, nothing written or kept.
    SavedRecord same = save_patient_record(second, records, name, companions);
    EXPECT_FALSE(same.written);
    EXPECT_TRUE(same.keptName.empty());

    // A third: the second is kept under the next number free for all three, the first stays.
    EXPECT_EQ(save_patient_record(third, records, name, companions).keptName,
              "UNKNOWN MALE ID1 ID2 (4).pat");
    EXPECT_EQ(read_file(records + "UNKNOWN MALE ID1 ID2 (4).pat"), bytes_of(second));
    EXPECT_EQ(read_file(records + "UNKNOWN MALE ID1 ID2 (3).pat"), bytes_of(first));
    EXPECT_EQ(read_file(records + name), bytes_of(third));
}

TEST_F(RecordSaving, ALinkAtTheNameIsKeptAsItIsNeverWrittenThrough) {
    const std::string outside = dir.file("outside.pat");
    write_file(outside, "not ours");
    fs::create_symlink(outside, records + "UNKNOWN MALE ID1 ID2.pat");
    SavedRecord saved =
        save_patient_record(record("40"), records, "UNKNOWN MALE ID1 ID2.pat", companions);
    EXPECT_EQ(saved.keptName, "UNKNOWN MALE ID1 ID2 (2).pat");
    EXPECT_EQ(read_file(outside), "not ours");
    EXPECT_TRUE(fs::is_symlink(records + "UNKNOWN MALE ID1 ID2 (2).pat"));
    EXPECT_FALSE(fs::is_symlink(records + "UNKNOWN MALE ID1 ID2.pat"));
}

TEST_F(RecordSaving, AFolderThatCannotTakeTheRecordFailsAndKeepsTheEarlierFile) {
    const std::string name = "UNKNOWN MALE ID1 ID2.pat";
    fs::create_directories(records + name);  // a folder where the record belongs
    EXPECT_NE(testing_support::exception_message(
                  [&] { save_patient_record(record("40"), records, name, companions); }),
              "<no failure>");
    EXPECT_TRUE(fs::is_directory(records + name));
}

TEST(NumberedFileName, TheNumberGoesBeforeTheExtensionAndTheBaseIsCutToFit) {
    struct Case {
        std::string name;
        int n;
        std::size_t longest;
        std::string expected;
    };
    for (const Case& c : {Case{"DOE JOHN A B.pat", 2, 255, "DOE JOHN A B (2).pat"},
                          Case{"DOE JOHN A B.txt", 12, 255, "DOE JOHN A B (12).txt"},
                          Case{"ABCDEFGHIJ.pat", 2, 14, "ABCDEF (2).pat"}}) {
        EXPECT_EQ(numbered_file_name(c.name, c.n, c.longest), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace talvo
