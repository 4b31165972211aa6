// Palm database files: what the writer lays out, reading it back field for field, blocks
// and records of length zero, the malformed files the reader refuses, and unique ids.
#include "handheld/palm_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::succeeded;
using testing_support::TempDir;
using testing_support::write_file;

using Bytes = std::vector<unsigned char>;

// The sizes and offsets checked in the layout test and in the malformed-file cases are worked out
// from this sample, so a change to a block, a record or their number moves them all. The fields
// hold differing values, so that two swapped fields show up.
PalmDatabase sample_database() {
    PalmDatabase db;
    db.name = "MD-pat0-Vsk1";
    db.attributes = 0x0008;
    db.version = 3;
    db.creation_date = 0xC0000001;
    db.modification_date = 0xC0000002;
    db.backup_date = 0xC0000003;
    db.modification_number = 7;
    db.type = four_char_code("Pat0");
    db.creator = four_char_code("Vsk1");
    db.unique_id_seed = 0x123457;
    db.app_info = {1, 2, 3};
    db.sort_info = {9};
    // Four bytes, none, and one: the empty record in the middle makes records 1 and 2 share an
    // offset. 0xFFFFFF is the largest id that three bytes can hold.
    db.records = {{kPdbRecDirty | 2, 0x123456, {'a', 'b', 'c', 'd'}},
                  {kPdbRecDeleted, 5, {}},
                  {kPdbRecPrivate, 0xFFFFFF, {'z'}}};
    return db;
}

Bytes serialized(const PalmDatabase& db) {
    Bytes bytes;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the bytes.
    EXPECT_TRUE(succeeded(serialize_palm_database(db, bytes)));
    return bytes;
}

void expect_same(const PalmDatabase& a, const PalmDatabase& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.attributes, b.attributes);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.creation_date, b.creation_date);
    EXPECT_EQ(a.modification_date, b.modification_date);
    EXPECT_EQ(a.backup_date, b.backup_date);
    EXPECT_EQ(a.modification_number, b.modification_number);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.creator, b.creator);
    EXPECT_EQ(a.unique_id_seed, b.unique_id_seed);
    EXPECT_EQ(a.app_info, b.app_info);
    EXPECT_EQ(a.sort_info, b.sort_info);
    // If the counts differ, this leaves the function before the loop can index past the shorter
    // list. The caller carries on.
    ASSERT_EQ(a.records.size(), b.records.size());
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        EXPECT_EQ(a.records[i].attributes, b.records[i].attributes) << i;
        EXPECT_EQ(a.records[i].unique_id, b.records[i].unique_id) << i;
        EXPECT_EQ(a.records[i].data, b.records[i].data) << i;
    }
}

TEST(PalmDatabase, TheWriterLaysOutHeaderListGapBlocksAndRecords) {
    Bytes bytes = serialized(sample_database());
    // 78 header + 3 * 8 list + 2 gap + 3 app-info + 1 sort-info + 4 + 0 + 1 record bytes.
    ASSERT_EQ(bytes.size(), 78u + 24 + 2 + 3 + 1 + 5);
    // Reading the field as a C string relies on the zero after the name; without it the comparison
    // would run into the following fields.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "MD-pat0-Vsk1");
    // The last byte of the 32-byte name field.
    EXPECT_EQ(bytes[31], 0);
    EXPECT_EQ(get_be16(&bytes[32]), 0x0008);
    EXPECT_EQ(get_be32(&bytes[36]), 0xC0000001u);
    // 78 for the header, 24 for three list entries and 2 for the gap make 104. The sort-info then
    // starts at 104 + 3 = 107 and the first record at 107 + 1 = 108.
    EXPECT_EQ(get_be32(&bytes[52]), 104u);  // app-info after the gap
    EXPECT_EQ(get_be32(&bytes[56]), 107u);  // sort-info
    EXPECT_EQ(get_be32(&bytes[60]), four_char_code("Pat0"));
    EXPECT_EQ(get_be32(&bytes[64]), four_char_code("Vsk1"));
    EXPECT_EQ(get_be32(&bytes[68]), 0x123457u);
    // Zero says that no further record list follows; the reader refuses anything else as chained.
    EXPECT_EQ(get_be32(&bytes[72]), 0u);
    EXPECT_EQ(get_be16(&bytes[76]), 3);
    // Record entries: offset, attributes, 3-byte id.
    EXPECT_EQ(get_be32(&bytes[78]), 108u);
    // Each list entry takes eight bytes: for the first, the offset is at 78, the attributes at 82
    // and the id at 83. The next entries begin at 86 and 94.
    EXPECT_EQ(bytes[82], kPdbRecDirty | 2);
    EXPECT_EQ(get_be24(&bytes[83]), 0x123456u);
    EXPECT_EQ(get_be32(&bytes[86]), 112u);  // the empty record
    // No length is stored. A record ends where the next begins, so two equal offsets give the
    // first of them 112 - 112 = 0 bytes.
    EXPECT_EQ(get_be32(&bytes[94]), 112u);
    EXPECT_EQ(get_be24(&bytes[99]), 0xFFFFFFu);
    // The two gap bytes, between the list's end at 102 and the app-info at 104.
    EXPECT_EQ(bytes[102], 0);
    EXPECT_EQ(bytes[103], 0);
    EXPECT_EQ(bytes.back(), 'z');
}

TEST(PalmDatabase, ReadsBackWhatItWrote) {
    TempDir dir;
    std::string path = dir.file("MD-pat0-Vsk1.pdb");
    ASSERT_TRUE(succeeded(write_palm_database(path, sample_database())));
    PalmDatabase back;
    ASSERT_TRUE(succeeded(read_palm_database(path, back)));
    expect_same(back, sample_database());

    // Nothing but the database is left in the directory.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(PalmDatabase, AnEmptyDatabaseHasNoBlocks) {
    PalmDatabase db;
    db.name = "x";
    Bytes bytes = serialized(db);
    // 78 for the header and 2 for the gap, which is written even when the list is empty.
    ASSERT_EQ(bytes.size(), 80u);
    // An offset of zero means that the block is absent; it is not a position in the file.
    EXPECT_EQ(get_be32(&bytes[52]), 0u);
    EXPECT_EQ(get_be32(&bytes[56]), 0u);
    PalmDatabase back;
    ASSERT_TRUE(succeeded(parse_palm_database(bytes, back)));
    expect_same(back, db);
}

// Files that other writers make: an absent block given the next block's offset, records
// starting right after the list without the gap, a zero-length last record.
TEST(PalmDatabase, ZeroLengthBlocksAndRecordsAreValid) {
    // The header and two list entries end at 94, and the data starts right there.
    Bytes bytes(78 + 16, 0);
    bytes[0] = 'n';
    put_be32(&bytes[52], 94);  // app-info at the first record's offset: length zero
    put_be32(&bytes[56], 94);  // so is the sort-info block
    put_be16(&bytes[76], 2);
    // Record 0 runs from 94 to record 1's offset, 96, which gives it the two bytes "hi".
    put_be32(&bytes[78], 94);
    put_be24(&bytes[83], 1);
    // 96 is also the size of the file. An offset equal to the size is valid and leaves the last
    // record empty; only a greater one is past the end.
    put_be32(&bytes[86], 96);
    put_be24(&bytes[91], 2);
    bytes.push_back('h');
    bytes.push_back('i');
    PalmDatabase db;
    ASSERT_TRUE(succeeded(parse_palm_database(bytes, db)));
    EXPECT_TRUE(db.app_info.empty());
    EXPECT_TRUE(db.sort_info.empty());
    ASSERT_EQ(db.records.size(), 2u);
    EXPECT_EQ(db.records[0].data, (Bytes{'h', 'i'}));
    EXPECT_TRUE(db.records[1].data.empty());
}

TEST(PalmDatabase, MalformedFilesAreRefusedWithWhatIsWrong) {
    // Each case changes the sample's bytes (header 78, list 78..101, gap, app-info at 104,
    // sort-info at 107, records at 108, 112, 112; 113 bytes).
    struct Case {
        const char* what;
        // Changes the serialized bytes in place; some cases alter a field, others the length.
        std::function<void(Bytes&)> damage;
        std::string message;
    };
    // The checks run in file order and the first failure is reported. The list's need is 78 + 8
    // per record, so 5 records need 118 bytes. A block or record may start no earlier than the one
    // before it starts, the app-info no earlier than the list's end at 102. In the file cut to 111
    // bytes it is record 1 that is named, since its offset 112 is the first beyond the end.
    const std::vector<Case> cases = {
        {"empty file", [](Bytes& b) { b.clear(); }, "the header is short (0 bytes, 78 needed)"},
        {"short header", [](Bytes& b) { b.resize(77); },
         "the header is short (77 bytes, 78 needed)"},
        {"name without zero", [](Bytes& b) { std::fill(b.begin(), b.begin() + 32, 'N'); },
         "the name has no terminating zero"},
        {"resource database", [](Bytes& b) { b[33] |= 1; },
         "a resource database, not a record database"},
        {"chained list", [](Bytes& b) { put_be32(&b[72], 200); },
         "a chained record list (not supported)"},
        {"list past the end", [](Bytes& b) { put_be16(&b[76], 5); },
         "the record list runs past the end (5 records need 118 bytes, the file has 113)"},
        {"list of 65535 past the end", [](Bytes& b) { put_be16(&b[76], 65535); },
         "the record list runs past the end (65535 records need 524358 bytes, the file has "
         "113)"},
        {"app-info inside the list", [](Bytes& b) { put_be32(&b[52], 90); },
         "the app-info block is out of order (offset 90, before 102)"},
        {"sort-info before app-info", [](Bytes& b) { put_be32(&b[56], 103); },
         "the sort-info block is out of order (offset 103, before 104)"},
        {"app-info past the end", [](Bytes& b) { put_be32(&b[52], 114); },
         "the app-info block begins past the end (offset 114, the file has 113 bytes)"},
        {"record before sort-info", [](Bytes& b) { put_be32(&b[78], 106); },
         "record 0 is out of order (offset 106, before 107)"},
        {"records out of order", [](Bytes& b) { put_be32(&b[94], 110); },
         "record 2 is out of order (offset 110, before 112)"},
        {"record past the end", [](Bytes& b) { put_be32(&b[94], 0xFFFFFFF0); },
         "record 2 begins past the end (offset 4294967280, the file has 113 bytes)"},
        {"file cut inside the records", [](Bytes& b) { b.resize(111); },
         "record 1 begins past the end (offset 112, the file has 111 bytes)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Serialized afresh for every case, so that one damage does not add to another.
        Bytes bytes = serialized(sample_database());
        c.damage(bytes);
        std::string path = dir.file("bad.pdb");
        write_file(path, std::string(bytes.begin(), bytes.end()));
        PalmDatabase db;
        // Reading goes through the file here, so the message must carry the path as well as the
        // reason.
        EXPECT_EQ(read_palm_database(path, db).message(),
                  "read " + path + ": not a Palm database: " + c.message)
            << c.what;
    }
}

TEST(PalmDatabase, FilesThatCannotBeReadNameTheFile) {
    TempDir dir;
    PalmDatabase db;
    std::string missing = dir.file("missing.pdb");
    EXPECT_EQ(read_palm_database(missing, db).message(),
              "open " + missing + ": No such file or directory");
    // A folder gets the same message as the FIFO below; what kind of thing it is goes unsaid.
    EXPECT_EQ(read_palm_database(dir.path().string(), db).message(),
              "open " + dir.path().string() + ": not a regular file");

    // A FIFO is refused at once (reading it would wait for a writer for ever); a link is
    // not followed out of the handheld.
    std::string fifo = dir.file("MD-pat0-Vsk1.pdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_palm_database(fifo, db).message(), "open " + fifo + ": not a regular file");
    std::string link = dir.file("link.pdb");
    // The link leads to the FIFO, yet the message names the link and calls it one: it is judged
    // itself, not by what it points to.
    std::filesystem::create_symlink(fifo, link);
    EXPECT_EQ(read_palm_database(link, db).message(),
              "open " + link + ": a symbolic link, not followed");

    std::string big = dir.file("big.pdb");
    write_file(big, "");
    // One byte above the limit, made by setting the size rather than by writing 64 MiB of data.
    // The refusal says "read", not "open" as for the cases above.
    std::filesystem::resize_file(big, kPdbMaxFileSize + 1);
    EXPECT_EQ(read_palm_database(big, db).message(), "read " + big + ": larger than 64 MiB");
}

TEST(PalmDatabase, WhatCannotBeStoredIsRefusedAndTheFileKept) {
    struct Case {
        const char* what;
        std::function<void(PalmDatabase&)> change;
        std::string message;
    };
    // Each value is one step past what its field holds: 32 characters leave no room for the zero
    // in a 32-byte name, 65536 records overflow the 16-bit count, and 0x1000000 needs a 25th bit.
    const std::vector<Case> cases = {
        {"long name", [](PalmDatabase& db) { db.name = std::string(32, 'n'); },
         "the database name \"" + std::string(32, 'n') + "\" does not fit the header"},
        {"too many records", [](PalmDatabase& db) { db.records.resize(65536); },
         "more than 65535 records (65536)"},
        {"id above 24 bits", [](PalmDatabase& db) { db.records[0].unique_id = 0x1000000; },
         "unique id 16777216 does not fit 24 bits"},
    };
    TempDir dir;
    std::string path = dir.file("db.pdb");
    // The target exists beforehand, so a writer that emptied or replaced it before checking the
    // database would be caught.
    write_file(path, "old");
    for (const Case& c : cases) {
        PalmDatabase db = sample_database();
        c.change(db);
        EXPECT_EQ(write_palm_database(path, db).message(), "write " + path + ": " + c.message)
            << c.what;
        EXPECT_EQ(read_file(path), "old") << c.what;
    }
}

TEST(PalmDatabase, UniqueIdsComeFromTheSeedAndSkipThoseInUse) {
    PalmDatabase db;
    // Id 0 is not handed out, even with the seed at 0.
    EXPECT_EQ(next_unique_id(db), 1u);  // seed 0
    // The seed is left one past the id just given. The database gains no record from the call, so
    // id 1 still counts as free further down.
    EXPECT_EQ(db.unique_id_seed, 2u);
    db.records = {{0, 2, {}}, {0, 3, {}}};
    // The seed is 2; ids 2 and 3 belong to records, so 4 is given and the seed moves on to 5.
    EXPECT_EQ(next_unique_id(db), 4u);
    EXPECT_EQ(db.unique_id_seed, 5u);
    db.unique_id_seed = 2;  // a seed below the ids in use
    EXPECT_EQ(next_unique_id(db), 4u);
    // The largest id is itself still given; only the call after it has to start over from the
    // bottom.
    db.unique_id_seed = kPdbMaxUniqueId;
    EXPECT_EQ(next_unique_id(db), kPdbMaxUniqueId);
    EXPECT_EQ(next_unique_id(db), 1u);  // past 24 bits: the lowest free id
    db.records.push_back({0, 1, {}});
    // With 1, 2 and 3 now all in use, 4 is the lowest free id.
    EXPECT_EQ(next_unique_id(db), 4u);
}

}  // namespace
}  // namespace talvo
