// talvo compile --pdb, run as a process: the three template databases as Palm database
// files, holding exactly the record images that --records writes, in download order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "common/test_support.h"
#include "handheld/palm_database.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::succeeded;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;
namespace fs = std::filesystem;

const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";

// Both tests start the tool through here, so every run gets the same environment argument.
ToolResult talvo(const std::vector<std::string>& args) {
    return run_tool(TALVO_CLI, args, testing_support::kNoConfigurationEnv);
}

TEST(CompilePdb, TheThreeDatabasesHoldTheRecordsInDownloadOrder) {
    TempDir dir;
    std::string pdb_dir = dir.file("handheld");
    // One run writes both outputs, so the loop below compares record images and databases that
    // come from the same compile.
    ToolResult result =
        talvo({"compile", kTemplate, "--records", dir.file("rec"), "--pdb", pdb_dir});
    ASSERT_EQ(result.status, 0) << result.err;

    struct Expected {
        const char* name;
        const char* type;
        std::size_t records;
    };
    // 1 + 5 + 18 chief-complaint, 1 + 8 + 28 section and 1 + 99 field records.
    const Expected expected[] = {
        {"MD-cc0-Vsk1", "Ccd0", 24}, {"MD-app0-Vsk1", "App0", 37}, {"MD-fld0-Vsk1", "Fld0", 100}};
    for (const Expected& e : expected) {
        PalmDatabase db;
        ASSERT_TRUE(succeeded(read_palm_database(pdb_dir + "/" + e.name + ".pdb", db)));
        EXPECT_EQ(db.name, e.name);
        EXPECT_EQ(four_char_text(db.type), e.type);
        EXPECT_EQ(four_char_text(db.creator), "Vsk1");
        EXPECT_EQ(db.attributes, 0);
        EXPECT_EQ(db.version, 0);
        EXPECT_TRUE(db.app_info.empty());
        EXPECT_TRUE(db.sort_info.empty());
        EXPECT_GT(db.creation_date, kPalmEpochOffset);
        // This stops the test on a wrong count, because the loop takes its length from the
        // database: a short one would otherwise leave record files uncompared.
        ASSERT_EQ(db.records.size(), e.records) << e.name;
        for (std::size_t i = 0; i < db.records.size(); ++i) {
            char rec[32];
            // Record numbers are padded to four digits, so record 7 of the first database is read
            // from rec/MD-cc0-Vsk1/0007.rec.
            std::snprintf(rec, sizeof rec, "/%04zu.rec", i);
            std::string image = read_file(dir.file("rec") + "/" + e.name + rec);
            const PalmRecord& record = db.records[i];
            // The string is built from the iterator range, so zero bytes inside a record are
            // compared too.
            EXPECT_EQ(std::string(record.data.begin(), record.data.end()), image)
                << e.name << " " << i;
            EXPECT_EQ(record.attributes, 0);
            // Unique ids start at 1 while record numbers start at 0. With 24 records the last id
            // is 24 and the seed checked after the loop is 25, the next free id.
            EXPECT_EQ(record.unique_id, i + 1);
        }
        EXPECT_EQ(db.unique_id_seed, e.records + 1);
    }
    // Record 0 of the chief-complaint database is what the template check reads: the time
    // stamp in int16 slots 1 and 2, layout version 2.
    PalmDatabase cc;
    ASSERT_TRUE(succeeded(read_palm_database(pdb_dir + "/MD-cc0-Vsk1.pdb", cc)));
    // Bytes 2 and 3 of a record image are its layout version, high byte first, so 00 02 reads as
    // 2.
    EXPECT_EQ(get_be16(&cc.records[0].data[2]), 2);
}

TEST(CompilePdb, ReplacesEarlierFilesAndReportsWhatCannotBeWritten) {
    TempDir dir;
    std::string pdb_dir = dir.file("handheld");
    fs::create_directories(pdb_dir);
    // This text is no Palm database, so the successful read after the compile shows that the file
    // was replaced.
    write_file(pdb_dir + "/MD-fld0-Vsk1.pdb", "an older file");
    // The patient database is not one of the three that the compile writes, so its content must
    // survive in the same folder.
    write_file(pdb_dir + "/MD-pat0-Vsk1.pdb", "patients");
    ASSERT_EQ(talvo({"compile", kTemplate, "--pdb", pdb_dir}).status, 0);
    PalmDatabase db;
    EXPECT_TRUE(succeeded(read_palm_database(pdb_dir + "/MD-fld0-Vsk1.pdb", db)));
    EXPECT_EQ(read_file(pdb_dir + "/MD-pat0-Vsk1.pdb"), "patients");

    // A failed compile writes nothing.
    std::string before = read_file(pdb_dir + "/MD-cc0-Vsk1.pdb");
    std::string bad = std::string(TALVO_FIXTURES_DIR) + "/compile_errors/invalid_sex.txt";
    EXPECT_EQ(talvo({"compile", bad, "--pdb", pdb_dir}).status, 1);
    EXPECT_EQ(read_file(pdb_dir + "/MD-cc0-Vsk1.pdb"), before);

    // DIR is a file.
    std::string file = dir.file("plain");
    write_file(file, "x");
    ToolResult result = talvo({"compile", kTemplate, "--pdb", file});
    EXPECT_EQ(result.status, 1);
    // The path appears twice: once as the value given to --pdb and once in the step that failed.
    EXPECT_EQ(result.err, "talvo: --pdb " + file + ": make folder " + file + ": Not a directory\n");
    // An option without its value is a usage error with status 2, while a compile or write failure
    // gives 1.
    EXPECT_EQ(talvo({"compile", kTemplate, "--pdb"}).status, 2);
}

}  // namespace
}  // namespace talvo
