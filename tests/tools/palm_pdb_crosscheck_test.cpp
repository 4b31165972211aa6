// Palm database files against a second implementation, Debian's Palm::PDB (run as a perl
// process): the files that `talvo compile --pdb` and `talvo-handheld chart` write read there
// as they read here, and a file written there (dirty, deleted and private records, a
// category, an app-info block) reads here, survives the Sync Manager layer unchanged, and
// reads there again after a sync cleared its marks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "handheld/palm_database.h"
#include "handheld/sync_manager.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::succeeded;
using testing_support::TempDir;
using testing_support::ToolResult;

// The script lies beside the fixtures directory, not in it, hence the step up.
const std::string kScript = std::string(TALVO_FIXTURES_DIR) + "/../handheld/palm_pdb.pl";
const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
const std::string kCharts = std::string(TALVO_FIXTURES_DIR) + "/charts/";

// Writes each byte as two lower-case digits, so {0x00, 0xff} becomes "00ff" and an empty block
// becomes empty text. The bytes are unsigned, which keeps 0xff from being widened to a negative
// int and printed as ffffffff; pair has room for the two digits and the closing zero.
std::string hex(const std::vector<unsigned char>& bytes) {
    std::string text;
    char pair[3];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// What Palm::PDB reads of the file, in palm_pdb.pl's dump form.
std::string dump_there(const std::string& path) {
    // A failed run is recorded but its output is still returned, so the caller's comparison also
    // fails and shows what was read.
    ToolResult result = run_tool("/usr/bin/perl", {kScript, "dump", path});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

// What our reader reads of it, in the same form.
std::string dump_here(const std::string& path) {
    PalmDatabase db;
    // ASSERT needs a function that returns void, so this one records the failure and goes on with
    // whatever db holds.
    EXPECT_TRUE(succeeded(read_palm_database(path, db)));
    // Labels, order and number formats must stay the same as in the script's dump, because the two
    // texts are compared as a whole.
    std::string text = "name " + db.name + "\ntype " + four_char_text(db.type) + "\ncreator " +
                       four_char_text(db.creator) + "\nversion " + std::to_string(db.version) +
                       "\nseed " + std::to_string(db.unique_id_seed) + "\nmodnum " +
                       std::to_string(db.modification_number) + "\nappinfo " + hex(db.app_info) +
                       "\n";
    for (const PalmRecord& record : db.records) {
        // Attributes and ids are decimal here: a dirty record with id 0x101 reads "record 64 257 "
        // and then its bytes in hex. An empty record ends after the blank.
        text += "record " + std::to_string(record.attributes) + " " +
                std::to_string(record.unique_id) + " " + hex(record.data) + "\n";
    }
    return text;
}

TEST(PalmPdbCrossCheck, FilesWrittenHereReadTheSameThere) {
    TempDir dir;
    std::string handheld = dir.file("handheld");
    // The compile has to come first: it fills the directory of databases that the chart runs below
    // are given.
    ToolResult made = run_tool(TALVO_CLI, {"compile", kTemplate, "--pdb", handheld});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* chart : {"er_history_male_years.chart", "er_sparse_male_days.chart"}) {
        made = run_tool(TALVO_HANDHELD_CLI, {"chart", handheld, kTemplate, kCharts + chart});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    for (const char* name : {"MD-cc0-Vsk1", "MD-app0-Vsk1", "MD-fld0-Vsk1", "MD-pat0-Vsk1"}) {
        std::string path = handheld + "/" + name + ".pdb";
        std::string here = dump_here(path);
        EXPECT_EQ(dump_there(path), here) << name;
        // rfind with position 0 matches only at the start of the text, and the newline after the
        // name rules out a longer name with the same beginning.
        EXPECT_EQ(here.rfind(std::string("name ") + name + "\n", 0), 0u);
    }
    // The charted records: marked modified, ids 1 and 2.
    std::string patients = dump_there(handheld + "/MD-pat0-Vsk1.pdb");
    // The newline before and the blank after the id pin the whole field, so id 1 is not found in a
    // line for id 10.
    EXPECT_NE(patients.find("\nrecord 64 1 "), std::string::npos) << patients;
    EXPECT_NE(patients.find("\nrecord 64 2 "), std::string::npos) << patients;
}

// Gives each test its own directory with a database freshly written by the Perl script and the
// Sync Manager layer attached to that directory, so a test can change the file without touching
// another test's.
class PalmPdbFileThere : public ::testing::Test {
  protected:
    void SetUp() override {
        ToolResult made = run_tool("/usr/bin/perl", {kScript, "make", path_});
        ASSERT_EQ(made.status, 0) << made.err;
        ::unsetenv("TALVO_SYNC_FAIL_AFTER");
        ::unsetenv("TALVO_SYNC_FAIL_AT");
        // The tests open the database by name alone, so the layer has to be attached to the
        // directory that holds the file.
        ASSERT_EQ(TalvoSyncAttach(dir_.path().c_str()), SYNCERR_NONE);
    }
    // gtest runs this after a failed ASSERT in a test body too, so the next test does not start
    // with this directory still attached.
    void TearDown() override { TalvoSyncDetach(); }

    TempDir dir_;
    // Built from dir_, which must therefore stay declared before it. The file name without .pdb is
    // the database name passed to SyncOpenDatabase.
    std::string path_ = dir_.file("MD-pat0-Vsk1.pdb");
    // Private records are asked for as well, since the sync test counts the private record at
    // index 2 among the modified ones.
    static constexpr std::uint8_t kReadWrite =
        SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SHOW_PRIVATE;
};

TEST_F(PalmPdbFileThere, ReadsHereAsWrittenThere) {
    PalmDatabase db;
    ASSERT_TRUE(succeeded(read_palm_database(path_, db)));
    EXPECT_EQ(db.name, "MD-pat0-Vsk1");
    EXPECT_EQ(four_char_text(db.type), "Pat0");
    EXPECT_EQ(four_char_text(db.creator), "Vsk1");
    EXPECT_EQ(db.version, 1);
    EXPECT_EQ(db.modification_number, 9u);
    // The zero byte in the middle and the 0xFF at the end show that the block is read by its
    // length and not as a C string.
    EXPECT_EQ(db.app_info,
              (std::vector<unsigned char>{'a', 'p', 'p', 0, 'i', 'n', 'f', 'o', 0xFF}));
    struct Expected {
        std::uint8_t attributes;
        std::uint32_t id;
        std::string data;
    };
    // The low four bits of the attributes are the category, so 3 is a record in category 3 with no
    // mark set. The ids 0x101 to 0x105 are the 257 to 261 of the dumps.
    const std::vector<Expected> expected = {{kPdbRecDirty, 0x101, "first"},
                                            {3, 0x102, "second"},
                                            {kPdbRecDirty | kPdbRecPrivate, 0x103, "private"},
                                            {kPdbRecDirty, 0x104, ""},
                                            {kPdbRecDeleted | kPdbRecDirty, 0x105, "deleted"}};
    // Stops the test on a different count, as the loop below indexes db.records by the expected
    // size.
    ASSERT_EQ(db.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(db.records[i].attributes, expected[i].attributes) << i;
        EXPECT_EQ(db.records[i].unique_id, expected[i].id) << i;
        EXPECT_EQ(std::string(db.records[i].data.begin(), db.records[i].data.end()),
                  expected[i].data)
            << i;
    }
    // Both writers lay a database out the same way, byte for byte.
    std::vector<unsigned char> bytes;
    // db is unchanged since it was read, so a field that the reader lost or altered shows up here
    // even when it is not checked above, such as the unique id seed.
    ASSERT_TRUE(succeeded(serialize_palm_database(db, bytes)));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), read_file(path_));
}

TEST_F(PalmPdbFileThere, AnOpenForWritingWithNoChangeLeavesItAsItWas) {
    const std::string before = read_file(path_);
    SyncDbHandle db = 0;
    ASSERT_EQ(SyncOpenDatabase("MD-pat0-Vsk1", 0, &db, kReadWrite), SYNCERR_NONE);
    std::uint16_t count = 0;
    ASSERT_EQ(SyncGetDBRecordCount(db, &count), SYNCERR_NONE);
    // The deleted record is counted too, because it still has its entry in the file.
    EXPECT_EQ(count, 5);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);
    // The database was open for writing, so this also checks that a close without changes does not
    // raise the modification number.
    EXPECT_EQ(read_file(path_), before);
}

TEST_F(PalmPdbFileThere, ASyncClearsTheMarksAndPalmPdbReadsTheRest) {
    const std::string before = dump_there(path_);
    SyncDbHandle db = 0;
    ASSERT_EQ(SyncOpenDatabase("MD-pat0-Vsk1", 0, &db, kReadWrite), SYNCERR_NONE);
    std::vector<std::uint8_t> buffer(64000);
    std::vector<int> modified;
    for (;;) {
        // A new info for each call keeps values of the record before from passing as results of
        // this one.
        SyncRecordInfo info{};
        info.db = db;
        info.buffer = buffer.data();
        info.buffer_size = static_cast<std::uint32_t>(buffer.size());
        SyncResult result = SyncReadNextModifiedRec(&info);
        if (result != SYNCERR_NONE) {
            // Running out of modified records is the only accepted end; another error also leaves
            // the loop but fails the test.
            EXPECT_EQ(result, SYNCERR_NOT_FOUND);
            break;
        }
        modified.push_back(info.index);
    }
    EXPECT_EQ(modified, (std::vector<int>{0, 2, 3}));  // not the clean, not the deleted
    // This clears the dirty bit of the deleted record as well, though the loop never returned that
    // record: its 192 becomes 128 and the record stays in the file.
    ASSERT_EQ(SyncResetSyncFlags(db), SYNCERR_NONE);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);

    std::string after = dump_there(path_);
    // The expected dump is the old one with only the listed pieces replaced, so record data, the
    // app-info block and the record in category 3 must come through unchanged.
    std::string expected = before;
    // Each record loses 64, the dirty bit, and keeps the rest: 80 is 64 + 16, so the private
    // record keeps 16. The seed goes from 5 to 262, one above the highest id in the file, 261.
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"record 64 257 ", "record 0 257 "},
                                                          {"record 80 259 ", "record 16 259 "},
                                                          {"record 64 260 ", "record 0 260 "},
                                                          {"record 192 261 ", "record 128 261 "},
                                                          {"modnum 9\n", "modnum 10\n"},
                                                          {"seed 5\n", "seed 262\n"}}) {
        std::size_t at = expected.find(from);
        // Without this stop, a piece that is not found would make replace throw for a position out
        // of range.
        ASSERT_NE(at, std::string::npos) << from << " in\n" << expected;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(after, expected);
}

}  // namespace
}  // namespace talvo
