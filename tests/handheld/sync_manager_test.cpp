// The Sync Manager operations of libtalvosync.so over real handheld directories, attached as a
// folder and over a link to the handheld's end answering from the folder: their result codes,
// next-modified and reset, purge and write, create, close as the one moment a file changes,
// card information, find and the HotSync log. The conduit cannot tell the two apart.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "linked_handheld.h"
#include "sync_test_support.h"

namespace talvo {
namespace {

using testing_support::AttachedHandheld;
using testing_support::palm_record;
using testing_support::read_file;
using testing_support::record_text;
using testing_support::write_file;

// Runs each test of the operations twice, once with the library attached straight to a folder and
// once over a link to a handheld's end that serves the same folder. The fixture writes a
// six-record database whose attributes cover the interesting cases, and the tests work on it
// through handles and one shared buffer. Changes gather behind a handle and reach the file at its
// close, so a test closes first and then reads the file back to check it. Expectations are the
// same for both attachments except where over_link() chooses between two.
enum class Attachment { folder, link };

// The parameter decides in SetUp how the library is attached; the test bodies use the same calls
// either way.
class SyncManager : public AttachedHandheld, public ::testing::WithParamInterface<Attachment> {
  protected:
    // The base runs first because it provides dir_ and the folder attachment that the tests use as
    // it is. The comments in the tests refer to records by the indexes listed here, and their ids
    // are 10 plus the index.
    void SetUp() override {
        AttachedHandheld::SetUp();
        // 0 dirty, category 3; 1 clean; 2 dirty and deleted; 3 dirty and private; 4 empty
        // and dirty; 5 clean and private.
        make_database(
            "MD-pat0-Vsk1",
            {palm_record(kPdbRecDirty | 3, 10, "alpha"), palm_record(0, 11, "beta"),
             palm_record(kPdbRecDirty | kPdbRecDeleted, 12, "gone"),
             palm_record(kPdbRecDirty | kPdbRecPrivate, 13, "secret"),
             palm_record(kPdbRecDirty, 14, ""), palm_record(kPdbRecPrivate, 15, "hidden")});
        if (GetParam() == Attachment::link) {
            // The folder attachment has to go before the linked one takes its place.
            TalvoSyncDetach();
            linked_ = std::make_unique<testing_support::LinkedHandheld>(
                dir_.path(), testing_support::Wire::netsync_pair, 0,
                testing_support::DesktopEnd::sync_manager);
        }
    }
    void TearDown() override {
        TalvoSyncDetach();  // closes the link: the handheld's end stops
        // The handheld's end answers from dir_, so it is destroyed before the base tears down; for
        // a folder the pointer is null and this does nothing.
        linked_.reset();
        AttachedHandheld::TearDown();
    }
    // Needed where the two attachments really differ: error texts, the log and the progress texts.
    bool over_link() const { return GetParam() == Attachment::link; }

    // Offers the whole of buffer_, which all reads share, so a record's bytes must be checked
    // before the next read. Tests lower buffer_size afterwards to try small buffers.
    SyncRecordInfo by_index(SyncDbHandle db, std::uint16_t index) {
        SyncRecordInfo info{};
        info.db = db;
        info.index = index;
        info.buffer = buffer_.data();
        info.buffer_size = static_cast<std::uint32_t>(buffer_.size());
        return info;
    }

    // The indexes that next-modified gives, until it answers otherwise; that answer last.
    std::vector<int> next_modified(SyncDbHandle db) {
        std::vector<int> seen;
        // Six records need far fewer than 20 rounds; the bound ends the test if the call never
        // answers anything but success.
        for (int guard = 0; guard < 20; ++guard) {
            // The index passed in is 0 every time. The position belongs to the open handle, and
            // the call writes the index it found into info.
            SyncRecordInfo info = by_index(db, 0);
            SyncResult result = SyncReadNextModifiedRec(&info);
            if (result != SYNCERR_NONE) {
                // The final code goes into the same list as the indexes, so one comparison checks
                // both which records came and why the reading ended.
                seen.push_back(result);
                break;
            }
            seen.push_back(info.index);
        }
        return seen;
    }

    // Null when attached as a folder.
    std::unique_ptr<testing_support::LinkedHandheld> linked_;
};

TEST_P(SyncManager, OpenResults) {
    write_file(path_of("broken"), "not a database");
    // Stays open through the table so that a second open of the same name is refused.
    SyncDbHandle held = open("MD-pat0-Vsk1", kRead);
    struct Case {
        const char* name;
        std::int32_t card;
        std::uint8_t mode;
        SyncResult expected;
    };
    // The rows also fix which check wins: card 1 is not found although the name is already open,
    // and "x" fails for its mode, which shows private records but neither reads nor writes,
    // although no such file exists. "broken" must stay last, because the error text checked after
    // the loop belongs to the last failure.
    const std::vector<Case> cases = {
        {"missing", 0, kRead, SYNCERR_NOT_FOUND},
        {"MD-pat0-Vsk1", 0, kRead, SYNCERR_FILE_ALREADY_OPEN},
        {"MD-pat0-Vsk1", 1, kRead, SYNCERR_NOT_FOUND},
        {"../MD-pat0-Vsk1", 0, kRead, SYNCERR_NOT_FOUND},
        {"", 0, kRead, SYNCERR_NOT_FOUND},
        {"x", 0, SYNC_MODE_SHOW_PRIVATE, SYNCERR_BAD_ARG},
        {"broken", 0, kRead, SYNCERR_REMOTE_SYS},
    };
    for (const Case& c : cases) {
        SyncDbHandle db = 0;
        EXPECT_EQ(SyncOpenDatabase(c.name, c.card, &db, c.mode), c.expected) << c.name;
    }
    // A handheld tells only its error code; a folder tells what is wrong with the file.
    EXPECT_EQ(std::string(TalvoSyncLastError()),
              over_link() ? std::string("OpenDB: the handheld answered dlpErrSystem")
                          : "read " + path_of("broken") +
                                ": not a Palm database: the header is short (14 bytes, 78 "
                                "needed)");
    // A failure with nothing more to tell leaves no older message behind.
    EXPECT_EQ(SyncOpenDatabase("MD-pat0-Vsk1", 0, nullptr, kRead), SYNCERR_BAD_ARG);
    EXPECT_STREQ(TalvoSyncLastError(), "");
    EXPECT_EQ(SyncDBClose(held), SYNCERR_NONE);
    // The first close ended the handle, so its number no longer stands for an open database.
    EXPECT_EQ(SyncDBClose(held), SYNCERR_FILE_NOT_OPEN);

    // Handles are one byte: a handheld holds a bounded number open at once.
    make_database("other", {});
    // The 32 opens succeed and the next is refused. This works only because held was closed above;
    // otherwise the last open of the loop would already be one too many.
    std::vector<SyncDbHandle> handles;
    for (int i = 0; i < 32; ++i) {
        std::string name = "db" + std::to_string(i);
        make_database(name, {});
        handles.push_back(open(name, kRead));
    }
    SyncDbHandle db = 0;
    EXPECT_EQ(SyncOpenDatabase("other", 0, &db, kRead), SYNCERR_TOO_MANY_OPEN_FILES);

    TalvoSyncDetach();
    // The 32 handles are still open at the detach; afterwards even a good name is refused for want
    // of an attachment.
    EXPECT_EQ(SyncOpenDatabase("MD-pat0-Vsk1", 0, &db, kRead), SYNCERR_COMM_NOT_INIT);
    EXPECT_EQ(TalvoSyncAttach(dir_.file("nothing").c_str()), SYNCERR_NOT_FOUND);
}

// Checks what a read returns, how it treats the size of the buffer, and which records a handle can
// see.
TEST_P(SyncManager, ReadByIndex) {
    SyncDbHandle db = open("MD-pat0-Vsk1", kRead);
    std::uint16_t count = 0;
    ASSERT_EQ(SyncGetDBRecordCount(db, &count), SYNCERR_NONE);
    EXPECT_EQ(count, 6);  // deleted and private records count

    SyncRecordInfo info = by_index(db, 0);
    ASSERT_EQ(SyncReadRecordByIndex(&info), SYNCERR_NONE);
    EXPECT_EQ(info.record_id, 10u);
    // The file keeps both in one byte, dirty | 3; the read splits it into flags here and the
    // category below.
    EXPECT_EQ(info.attributes, kPdbRecDirty);
    EXPECT_EQ(info.category, 3);
    EXPECT_EQ(info.byte_count, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer_.data()), 5), "alpha");

    struct Case {
        std::uint16_t index;
        std::uint32_t buffer_size;
        SyncResult expected;
    };
    // Record 1 is "beta", so 4 bytes are just enough and 3 are not. With six records, index 6 is
    // the first one past the end, and 65535 is the largest the field can hold.
    const std::vector<Case> cases = {
        {3, 64000, SYNCERR_NONE},  // private, shown
        {4, 0, SYNCERR_NONE},      // a record of length zero needs no buffer
        {1, 4, SYNCERR_NONE},      // exactly the record's size
        {1, 3, SYNCERR_LOCAL_BUFF_TOO_SMALL},
        {6, 64000, SYNCERR_NOT_FOUND},
        {65535, 64000, SYNCERR_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SyncRecordInfo read = by_index(db, c.index);
        read.buffer_size = c.buffer_size;
        EXPECT_EQ(SyncReadRecordByIndex(&read), c.expected) << c.index;
    }
    SyncRecordInfo small = by_index(db, 1);
    small.buffer_size = 2;
    ASSERT_EQ(SyncReadRecordByIndex(&small), SYNCERR_LOCAL_BUFF_TOO_SMALL);
    // A caller can take this size, provide a larger buffer and read the same index again.
    EXPECT_EQ(small.byte_count, 4u);  // what the record needs

    // Only one handle is open, so the next number belongs to none.
    SyncRecordInfo bad = by_index(static_cast<SyncDbHandle>(db + 1), 0);
    EXPECT_EQ(SyncReadRecordByIndex(&bad), SYNCERR_FILE_NOT_OPEN);
    EXPECT_EQ(SyncReadRecordByIndex(nullptr), SYNCERR_BAD_ARG);
    EXPECT_EQ(SyncGetDBRecordCount(db, nullptr), SYNCERR_BAD_ARG);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);

    // Without the flag that shows them, private records are not there.
    db = open("MD-pat0-Vsk1", SYNC_MODE_READ);
    SyncRecordInfo secret = by_index(db, 3);
    EXPECT_EQ(SyncReadRecordByIndex(&secret), SYNCERR_NOT_FOUND);
    // Hidden records keep their places: record 3 is left out, but the one after it still answers
    // as 4 and does not move up.
    EXPECT_EQ(next_modified(db), (std::vector<int>{0, 4, SYNCERR_NOT_FOUND}));
}

TEST_P(SyncManager, NextModifiedSkipsCleanAndDeletedRecords) {
    SyncDbHandle db = open("MD-pat0-Vsk1", kReadWrite);
    // Records 1 and 5 are clean and 2 is deleted, which leaves 0, 3 and 4.
    EXPECT_EQ(next_modified(db), (std::vector<int>{0, 3, 4, SYNCERR_NOT_FOUND}));
    // The handle stays at the end once it got there. A second round over the same records needs a
    // reset of the position, here by closing and opening again.
    EXPECT_EQ(next_modified(db), (std::vector<int>{SYNCERR_NOT_FOUND}));

    // A buffer too small tells the record's index and size and moves on past it, so a
    // record too large for the caller never stops the reading.
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);
    // The records come again after this reopen, so reading them did not clear their dirty marks.
    db = open("MD-pat0-Vsk1", kReadWrite);
    SyncRecordInfo small = by_index(db, 0);
    small.buffer_size = 1;
    EXPECT_EQ(SyncReadNextModifiedRec(&small), SYNCERR_LOCAL_BUFF_TOO_SMALL);
    EXPECT_EQ(small.index, 0);
    EXPECT_GT(small.byte_count, 1u);
    // Record 0 is not offered a second time, although its data never reached the caller.
    EXPECT_EQ(next_modified(db), (std::vector<int>{3, 4, SYNCERR_NOT_FOUND}));
}

TEST_P(SyncManager, ResetClearsEveryMarkAndKeepsTheRecords) {
    SyncDbHandle db = open("MD-pat0-Vsk1", kReadWrite);
    ASSERT_EQ(SyncResetSyncFlags(db), SYNCERR_NONE);
    // The reset shows at once through the same handle, before the close has written anything.
    EXPECT_EQ(next_modified(db), (std::vector<int>{SYNCERR_NOT_FOUND}));
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);

    PalmDatabase after = database("MD-pat0-Vsk1");
    // Only the dirty bit goes. Record 0 turns from dirty | 3 into 3, and record 2 stays in the
    // file, still marked as deleted.
    const std::uint8_t expected[] = {3, 0, kPdbRecDeleted, kPdbRecPrivate, 0, kPdbRecPrivate};
    ASSERT_EQ(after.records.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(after.records[i].attributes, expected[i]) << i;
        EXPECT_EQ(after.records[i].unique_id, 10 + i) << i;
    }
    EXPECT_EQ(record_text(after.records[2]), "gone");
    EXPECT_EQ(after.modification_number, 1u);
    // A new handle reads the marks from the file, so this shows that the cleared state was stored.
    db = open("MD-pat0-Vsk1", kRead);
    EXPECT_EQ(next_modified(db), (std::vector<int>{SYNCERR_NOT_FOUND}));
}

TEST_P(SyncManager, PurgeThenWriteGivesTheNewRecordsInOrderWithFreshIds) {
    SyncDbHandle db = open("MD-pat0-Vsk1", kReadWrite);
    ASSERT_EQ(SyncPurgeAllRecs(db), SYNCERR_NONE);
    // Starts at a wrong value, so a call that succeeds without setting it is noticed.
    std::uint16_t count = 99;
    ASSERT_EQ(SyncGetDBRecordCount(db, &count), SYNCERR_NONE);
    // The purge counts at once for this handle, though the file still holds the old records.
    EXPECT_EQ(count, 0);
    for (const char* text : {"one", "two", "", "four"}) {
        // The empty text makes a record of length zero, which takes an id and a place like the
        // others.
        EXPECT_EQ(write(db, text), SYNCERR_NONE);
    }
    ASSERT_EQ(SyncGetDBRecordCount(db, &count), SYNCERR_NONE);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);

    PalmDatabase after = database("MD-pat0-Vsk1");
    ASSERT_EQ(after.records.size(), 4u);
    const char* texts[] = {"one", "two", "", "four"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(record_text(after.records[i]), texts[i]);
        EXPECT_EQ(after.records[i].attributes, 0);
        EXPECT_EQ(after.records[i].unique_id, 16 + i);  // past the purged ids
    }
    // The purged ids were 10 to 15, so the four new records took 16 to 19 and the seed holds the
    // next one, 20.
    EXPECT_EQ(after.unique_id_seed, 20u);

    // The seed is kept in the file: ids go on after a reopen, even over a purge.
    db = open("MD-pat0-Vsk1", kReadWrite);
    ASSERT_EQ(SyncPurgeAllRecs(db), SYNCERR_NONE);
    SyncRecordInfo info{};
    info.db = db;
    // No buffer is given, which is allowed because byte_count is 0. The deleted and busy bits are
    // passed in to show that a write drops them.
    info.attributes = kPdbRecDirty | kPdbRecDeleted | kPdbRecBusy;
    // Only the low four bits hold a category, so 0x15 is stored as 5.
    info.category = 0x15;
    ASSERT_EQ(SyncWriteRec(&info), SYNCERR_NONE);
    // The write reports the id it gave and the place of the record, here the first since the purge
    // emptied the database.
    EXPECT_EQ(info.record_id, 20u);
    EXPECT_EQ(info.index, 0);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);
    after = database("MD-pat0-Vsk1");
    ASSERT_EQ(after.records.size(), 1u);
    EXPECT_EQ(after.records[0].unique_id, 20u);
    EXPECT_EQ(after.records[0].attributes, kPdbRecDirty | 5);  // not deleted, not busy
}

TEST_P(SyncManager, WriteResults) {
    SyncDbHandle reader = open("MD-pat0-Vsk1", kRead);
    // A handle opened for reading refuses all three ways of changing the database.
    EXPECT_EQ(write(reader, "x"), SYNCERR_READ_ONLY);
    EXPECT_EQ(SyncPurgeAllRecs(reader), SYNCERR_READ_ONLY);
    EXPECT_EQ(SyncResetSyncFlags(reader), SYNCERR_READ_ONLY);
    ASSERT_EQ(SyncDBClose(reader), SYNCERR_NONE);

    SyncDbHandle db = open("MD-pat0-Vsk1", kReadWrite);
    // One byte over the limit; the write of 65535 bytes further down is the largest that succeeds.
    EXPECT_EQ(write(db, std::string(65536, 'x')), SYNCERR_LIMIT_EXCEEDED);
    // Record ids have 24 bits, so 0x1000000 is the first value that does not fit.
    EXPECT_EQ(write(db, "x", 0x1000000), SYNCERR_BAD_ARG);
    SyncRecordInfo no_buffer{};
    no_buffer.db = db;
    // Three bytes are announced without a buffer to take them from; only a length of zero may do
    // without one.
    no_buffer.byte_count = 3;
    EXPECT_EQ(SyncWriteRec(&no_buffer), SYNCERR_BAD_ARG);
    EXPECT_EQ(write(static_cast<SyncDbHandle>(db + 1), "x"), SYNCERR_FILE_NOT_OPEN);
    EXPECT_EQ(SyncPurgeAllRecs(static_cast<SyncDbHandle>(db + 1)), SYNCERR_FILE_NOT_OPEN);
    EXPECT_EQ(SyncResetSyncFlags(static_cast<SyncDbHandle>(db + 1)), SYNCERR_FILE_NOT_OPEN);
    // A record id that is there replaces that record in place; one that is not is added.
    EXPECT_EQ(write(db, "BETA", 11), SYNCERR_NONE);
    EXPECT_EQ(write(db, "new", 500), SYNCERR_NONE);
    EXPECT_EQ(write(db, std::string(65535, 'y')), SYNCERR_NONE);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);
    PalmDatabase after = database("MD-pat0-Vsk1");
    // The six old records plus two: the write to id 11 replaced one in place, and the refused
    // writes added nothing.
    ASSERT_EQ(after.records.size(), 8u);
    EXPECT_EQ(record_text(after.records[1]), "BETA");
    EXPECT_EQ(after.records[6].unique_id, 500u);
    // The explicit id 500 moves the numbering on, so the next record without an id of its own gets
    // 501 and cannot clash.
    EXPECT_EQ(after.records[7].unique_id, 501u);  // after the highest id in use
    EXPECT_EQ(after.records[7].data.size(), 65535u);
}

// Follows a new database from its creation through the refusals while it is open to the file its
// close makes, then tries names that cannot be used.
TEST_P(SyncManager, CreateMakesTheFileAtClose) {
    SyncCreateInfo info{};
    info.creator = four_char_code("Vsk1");
    info.type = four_char_code("Ccd0");
    std::strcpy(info.name, "MD-pat0-Vsk1");
    EXPECT_EQ(SyncCreateDB(&info), SYNCERR_FILE_ALREADY_EXIST);
    std::strcpy(info.name, "MD-cc0-Vsk1");
    ASSERT_EQ(SyncCreateDB(&info), SYNCERR_NONE);
    EXPECT_FALSE(std::filesystem::exists(path_of("MD-cc0-Vsk1")));
    EXPECT_EQ(SyncCreateDB(&info), SYNCERR_FILE_ALREADY_EXIST);  // open, not yet a file
    SyncDbHandle other = 0;
    // To a second open, a database just created counts as open, not as missing, even though no
    // file exists yet.
    EXPECT_EQ(SyncOpenDatabase("MD-cc0-Vsk1", 0, &other, kRead), SYNCERR_FILE_ALREADY_OPEN);
    // info went through the refused create above, and its handle still has to be the one from the
    // successful create.
    EXPECT_EQ(write(info.db, "header"), SYNCERR_NONE);
    ASSERT_EQ(SyncDBClose(info.db), SYNCERR_NONE);

    PalmDatabase made = database("MD-cc0-Vsk1");
    EXPECT_EQ(made.name, "MD-cc0-Vsk1");
    EXPECT_EQ(four_char_text(made.creator), "Vsk1");
    EXPECT_EQ(four_char_text(made.type), "Ccd0");
    EXPECT_EQ(made.attributes, 0);
    EXPECT_EQ(made.version, 0);
    ASSERT_EQ(made.records.size(), 1u);
    EXPECT_EQ(record_text(made.records[0]), "header");

    // An empty database is made too.
    std::strcpy(info.name, "empty");
    // No record is written here, yet the close must make the file: the creation itself is a
    // change.
    ASSERT_EQ(SyncCreateDB(&info), SYNCERR_NONE);
    ASSERT_EQ(SyncDBClose(info.db), SYNCERR_NONE);
    EXPECT_TRUE(database("empty").records.empty());

    // None of these can be the name of a file directly inside the folder.
    const char* bad_names[] = {"", "a/b", ".."};
    for (const char* name : bad_names) {
        // The copy below brings no terminating zero, so the field must be zero-filled first;
        // otherwise the rest of the previous name would follow.
        std::memset(info.name, 0, sizeof info.name);
        std::memcpy(info.name, name, std::strlen(name));
        EXPECT_EQ(SyncCreateDB(&info), SYNCERR_BAD_ARG) << name;
    }
    std::memset(info.name, 'n', sizeof info.name);  // no terminating zero
    EXPECT_EQ(SyncCreateDB(&info), SYNCERR_BAD_ARG);
    EXPECT_EQ(SyncCreateDB(nullptr), SYNCERR_BAD_ARG);
}

TEST_P(SyncManager, AWriteHandlesChangesReachTheFileOnlyAtClose) {
    const std::string before = bytes_of("MD-pat0-Vsk1");
    SyncDbHandle db = open("MD-pat0-Vsk1", kReadWrite);
    ASSERT_EQ(write(db, "added"), SYNCERR_NONE);
    ASSERT_EQ(SyncResetSyncFlags(db), SYNCERR_NONE);
    // Both calls have succeeded by now, but their changes are held back until the close.
    EXPECT_EQ(bytes_of("MD-pat0-Vsk1"), before);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);
    EXPECT_NE(bytes_of("MD-pat0-Vsk1"), before);
    EXPECT_EQ(record_text(database("MD-pat0-Vsk1").records.back()), "added");

    // Detaching drops what was not closed.
    const std::string closed = bytes_of("MD-pat0-Vsk1");
    db = open("MD-pat0-Vsk1", kReadWrite);
    ASSERT_EQ(SyncPurgeAllRecs(db), SYNCERR_NONE);
    // Detaching is no substitute for closing: the purge is lost and the records stay in the file.
    TalvoSyncDetach();
    EXPECT_EQ(bytes_of("MD-pat0-Vsk1"), closed);

    // Nothing is left beside the database.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The comparison is with the full listing, so a leftover temporary file would fail it. No log
    // file is expected because this test adds no log entry.
    EXPECT_EQ(names, std::vector<std::string>{"MD-pat0-Vsk1.pdb"});
}

TEST_P(SyncManager, AHandleThatChangesNothingNeverRewritesTheFile) {
    const std::string before = bytes_of("MD-pat0-Vsk1");
    // Replacing a file with an identical copy would keep the bytes but change the inode, so both
    // are compared.
    const ino_t inode = inode_of("MD-pat0-Vsk1");
    // Even a handle that may write must leave the file alone if it only reads.
    for (std::uint8_t mode : {kRead, kReadWrite}) {
        SyncDbHandle db = open("MD-pat0-Vsk1", mode);
        std::uint16_t count = 0;
        ASSERT_EQ(SyncGetDBRecordCount(db, &count), SYNCERR_NONE);
        for (std::uint16_t i = 0; i < count; ++i) {
            SyncRecordInfo info = by_index(db, i);
            ASSERT_EQ(SyncReadRecordByIndex(&info), SYNCERR_NONE);
        }
        // The result does not matter here; the call is made to show that moving the handle's
        // position is not a change to the database.
        next_modified(db);
        ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);
    }
    // A purge of an empty database and a reset without marks change nothing either.
    make_database("clean", {palm_record(0, 1, "x")});
    const ino_t clean = inode_of("clean");
    SyncDbHandle db = open("clean", kReadWrite);
    ASSERT_EQ(SyncResetSyncFlags(db), SYNCERR_NONE);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);
    EXPECT_EQ(inode_of("clean"), clean);
    EXPECT_EQ(bytes_of("MD-pat0-Vsk1"), before);
    EXPECT_EQ(inode_of("MD-pat0-Vsk1"), inode);
}

TEST_P(SyncManager, FindTellsOfADatabase) {
    SyncDbInfo info{};
    ASSERT_EQ(SyncFindDbByName("MD-pat0-Vsk1", 0, &info), SYNCERR_NONE);
    EXPECT_EQ(std::string(info.name), "MD-pat0-Vsk1");
    EXPECT_EQ(info.creator, four_char_code("Vsk1"));
    EXPECT_EQ(info.type, four_char_code("Pat0"));
    // Deleted and private records are included, as in SyncGetDBRecordCount.
    EXPECT_EQ(info.record_count, 6);
    EXPECT_EQ(SyncFindDbByName("missing", 0, &info), SYNCERR_NOT_FOUND);
    // Card 0 is the only one, so the same name on card 1 is not found.
    EXPECT_EQ(SyncFindDbByName("MD-pat0-Vsk1", 1, &info), SYNCERR_NOT_FOUND);
    EXPECT_EQ(SyncFindDbByName("MD-pat0-Vsk1", 0, nullptr), SYNCERR_BAD_ARG);
}

TEST_P(SyncManager, CardInformation) {
    SyncCardInfo card{};
    ASSERT_EQ(SyncReadSingleCardInfo(0, &card), SYNCERR_NONE);
    std::uint64_t used = std::filesystem::file_size(path_of("MD-pat0-Vsk1"));
    // Without a card.ini the card has 16 MB, and what is free is that minus the size of the
    // databases.
    EXPECT_EQ(card.ram_size, 16u << 20);
    EXPECT_EQ(card.free_ram, (16u << 20) - used);
    EXPECT_EQ(SyncReadSingleCardInfo(1, &card), SYNCERR_NOT_FOUND);
    EXPECT_EQ(SyncReadSingleCardInfo(0, nullptr), SYNCERR_BAD_ARG);

    struct Case {
        std::string ini;
        SyncResult expected;
        std::uint32_t ram;
        std::uint32_t free;
    };
    // Section and key names match in any case, with blanks around the equals sign and either line
    // ending. FreeRam, if given, replaces the computed value, which otherwise stops at 0 and does
    // not wrap. 4294967296 is 2^32, one more than 32 bits hold, and free memory above the total is
    // refused.
    const std::vector<Case> cases = {
        {"[Card]\nRamSize=8388608\nFreeRam=153600\n", SYNCERR_NONE, 8388608, 153600},
        {"[card]\r\nramsize = 1048576\r\n", SYNCERR_NONE, 1048576,
         1048576 - static_cast<std::uint32_t>(used)},
        {"[Card]\nRamSize=100\n", SYNCERR_NONE, 100, 0},  // the databases fill it
        {"[Card]\nFreeRam=4096\n", SYNCERR_NONE, 16u << 20, 4096},
        {"[Card]\nRamSize=4294967296\n", SYNCERR_REMOTE_SYS, 0, 0},
        {"[Card]\nFreeRam=-1\n", SYNCERR_REMOTE_SYS, 0, 0},
        {"[Card]\nRamSize=10\nFreeRam=11\n", SYNCERR_REMOTE_SYS, 0, 0},
    };
    for (const Case& c : cases) {
        // The file changes while the library stays attached, so each call has to read it anew. Its
        // own size is not counted as used: the second row subtracts only the database.
        write_file(dir_.file("card.ini"), c.ini);
        SyncCardInfo read{};
        EXPECT_EQ(SyncReadSingleCardInfo(0, &read), c.expected) << c.ini;
        // After an error the sizes are not looked at; the zeros in those rows only fill the table.
        if (c.expected == SYNCERR_NONE) {
            EXPECT_EQ(read.ram_size, c.ram) << c.ini;
            EXPECT_EQ(read.free_ram, c.free) << c.ini;
        }
    }
}

TEST_P(SyncManager, TheHotSyncLogGetsOneLinePerEntry) {
    ASSERT_EQ(HotSyncLogAddEntry("", 19, 0), SYNCERR_NONE);
    ASSERT_EQ(HotSyncLogAddEntry("TALVO", 20, 0), SYNCERR_NONE);
    ASSERT_EQ(HotSyncLogAddEntry("two\nlines", 1, 0), SYNCERR_NONE);
    // The desktop keeps the lines a folder's HotSync.log gets; over a link the handheld's own
    // log gets their texts.
    std::string log =
        over_link() ? std::string(TalvoSyncLogEntries()) : read_file(dir_.file("HotSync.log"));
    if (over_link()) {
        // The handheld's log drops the empty entry and splits the text with a line break in two,
        // which gives the three lines TALVO, two and lines. It does not get the entry numbers,
        // hence -1 in each.
        EXPECT_TRUE(std::regex_match(read_file(dir_.file("HotSync.log")),
                                     std::regex("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d -1 "
                                                "(TALVO|two|lines)\n){3}")))
            << read_file(dir_.file("HotSync.log"));
    }
    // An entry without text ends right after its number, and a line break inside a text becomes a
    // blank, so one entry stays one line.
    std::regex expected(
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 19\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 20 TALVO\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 1 two lines\n");
    // The match covers the whole log, so an extra line would fail it as well.
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
    TalvoSyncDetach();
    EXPECT_EQ(HotSyncLogAddEntry("late", 20, 0), SYNCERR_COMM_NOT_INIT);
}

TEST_P(SyncManager, ProgressReportsWhatTheSyncDoes) {
    std::vector<std::string> seen;
    // The callback is a plain function that cannot capture, so the list travels through the
    // context pointer.
    TalvoSyncSetProgress(
        [](const char* text, void* context) {
            // Stores a copy of the text, so nothing depends on how long the library keeps its own.
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        },
        &seen);
    SyncDbHandle db = open("MD-pat0-Vsk1", kReadWrite);
    // Index 1 is reported as record 2, since the texts count from 1; the record written later
    // joins six others and becomes record 7.
    SyncRecordInfo info = by_index(db, 1);
    ASSERT_EQ(SyncReadRecordByIndex(&info), SYNCERR_NONE);
    ASSERT_EQ(write(db, "x"), SYNCERR_NONE);
    ASSERT_EQ(SyncDBClose(db), SYNCERR_NONE);
    // seen is a local variable, and the detach in TearDown runs after it is gone, so the library
    // must not keep a pointer to it.
    TalvoSyncSetProgress(nullptr, nullptr);
    // Over a link the handheld tells neither how many records there are nor where a new one
    // went.
    const std::vector<std::string> expected =
        over_link()
            ? std::vector<std::string>{"Opening MD-pat0-Vsk1", "Reading MD-pat0-Vsk1: record 2",
                                       "Writing MD-pat0-Vsk1", "Closing MD-pat0-Vsk1"}
            : std::vector<std::string>{"Opening MD-pat0-Vsk1",
                                       "Reading MD-pat0-Vsk1: record 2 of 6",
                                       "Writing MD-pat0-Vsk1: record 7", "Closing MD-pat0-Vsk1"};
    EXPECT_EQ(seen, expected);
}

// The names given here end each test's name, as in Attachments/SyncManager.OpenResults/Link, so a
// failure shows which attachment it concerns.
INSTANTIATE_TEST_SUITE_P(Attachments, SyncManager,
                         ::testing::Values(Attachment::folder, Attachment::link),
                         [](const ::testing::TestParamInfo<Attachment>& attachment) {
                             return attachment.param == Attachment::folder ? "Folder" : "Link";
                         });

}  // namespace
}  // namespace talvo
