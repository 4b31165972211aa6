// The handheld's end of a HotSync link: a handheld directory answering a desktop's DLP
// requests over NetSync (socket pair, TCP loopback) and the serial stack (socket pair,
// pseudo-terminal pair): system, user and storage information, the database list page by
// page, databases opened, read, written and closed by the rules of the folder's Sync
// Manager, created and deleted, their blocks, the HotSync log and the end of the sync; a
// request it does not serve; and a link lost before a close, which leaves the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "common/test_support.h"
#include "handheld/attached_handheld.h"
#include "handheld/handheld_directory.h"
#include "handheld/linked_handheld.h"
#include "handheld/palm_database.h"

namespace talvo {
namespace {

using testing_support::LinkedHandheld;
using testing_support::read_file;
using testing_support::succeeded;
using testing_support::TempDir;
using testing_support::Wire;
using testing_support::write_file;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// The attribute byte holds flags and category together: kPdbRecDirty | 1 is a dirty record of
// category 1. The text is stored by its own length, so no terminating zero is counted in a
// record's size.
PalmRecord record(std::uint8_t attributes, std::uint32_t id, const std::string& text) {
    return PalmRecord{attributes, id, Bytes(text.begin(), text.end())};
}

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class Responder : public ::testing::TestWithParam<Wire> {
  protected:
    // The handheld lives in a subfolder with a fixed name rather than in the temporary directory
    // itself, since the folder's name is what the tests expect back as the user's name.
    std::string hh() const { return dir_.file("hh"); }
    std::string path_of(const std::string& name) const { return hh() + "/" + name + ".pdb"; }

    void SetUp() override { fs::create_directory(hh()); }

    // Writes a database file straight into the folder, without a link. The ASSERT inside returns
    // only from this helper: after a failed write the test is marked failed but its body goes on.
    void make_database(const std::string& name, std::vector<PalmRecord> records,
                       Bytes app_info = {}) {
        PalmDatabase db;
        db.name = name;
        db.type = four_char_code("Pat0");
        db.creator = four_char_code("Vsk1");
        db.version = 2;
        db.modification_number = 5;
        // Seconds since 1904. The value is past 2147483647, the largest signed 32-bit number, so
        // the suffix and an unsigned field are needed to keep it whole.
        db.creation_date = 3'900'000'000u;
        db.records = std::move(records);
        db.app_info = std::move(app_info);
        ASSERT_TRUE(succeeded(write_palm_database(path_of(name), db)));
    }

    // Reads the file back from disk, so it shows what a close has written and nothing of what an
    // open handle still holds. A read error fails the test, yet a database is still returned.
    PalmDatabase database(const std::string& name) const {
        PalmDatabase db;
        EXPECT_TRUE(succeeded(read_palm_database(path_of(name), db)));
        return db;
    }

    // The patients' database of the tests: five records, two of them private.
    void make_patients() {
        // Tests depend on the order, ids and text lengths here. Index 2 is the deleted record and
        // index 3 the first private one, the texts are 9, 5, 7, 13 and 9 bytes long, and 0x104 is
        // the highest id, which decides the next fresh one.
        make_database("MD-pat0-Vsk1",
                      {record(kPdbRecDirty | 1, 0x100, "dirty one"),
                       record(0, 0x101, "clean"),
                       record(kPdbRecDirty | kPdbRecDeleted, 0x102, "deleted"),
                       record(kPdbRecDirty | kPdbRecPrivate | 2, 0x103, "private dirty"),
                       record(kPdbRecDirty, 0x104, "dirty two")},
                      Bytes{'A', 'P', 'P'});
    }

    TempDir dir_;
};

TEST_P(Responder, SystemUserAndStorageInformation) {
    write_file(hh() + "/card.ini", "[Card]\nRamSize=8388608\nFreeRam=153600\n");
    make_patients();
    LinkedHandheld link(hh(), GetParam());

    DlpSysInfo sys = link.get<DlpSysInfo>(DlpReadSysInfoRequest{});
    EXPECT_TRUE(sys.has_versions);
    EXPECT_EQ(sys.dlp_major, 1);
    EXPECT_EQ(sys.dlp_minor, 4);
    EXPECT_EQ(sys.max_record_size, 65535u);
    EXPECT_EQ(sys.rom_version, kHandheldRomVersion);

    // Without a name of its own the handheld's user is its folder's name.
    DlpUserInfo user = link.get<DlpUserInfo>(DlpReadUserInfoRequest{});
    EXPECT_EQ(user.user_name, "hh");
    EXPECT_EQ(user.user_id, 0u);
    EXPECT_EQ(user.last_sync, DlpDateTime{});

    const DlpDateTime when{2026, 12, 18, 9, 15, 0};
    // The request carries a value for each field, but only those named in the flags are taken. The
    // viewer id 7 and the name "ignored" are sent without their flags, so the checks below can
    // tell a masked write from a plain overwrite.
    EXPECT_EQ(link.error_of(DlpWriteUserInfoRequest{
                  4242, 7, 0xc0a80001, when,
                  kDlpUserModifyUserId | kDlpUserModifyLastSyncPc | kDlpUserModifySyncDate,
                  "ignored"}),
              DlpError::none);
    user = link.get<DlpUserInfo>(DlpReadUserInfoRequest{});
    EXPECT_EQ(user.user_name, "hh");  // the name was not to change
    EXPECT_EQ(user.user_id, 4242u);
    EXPECT_EQ(user.viewer_id, 0u);  // nor the viewer id
    EXPECT_EQ(user.last_sync_pc, 0xc0a80001u);
    EXPECT_EQ(user.last_sync, when);
    // Writing the sync date does not make the sync a successful one. That date stays empty until
    // the sync ends normally, which is checked in card.ini at the end of this test.
    EXPECT_EQ(user.successful_sync, DlpDateTime{});

    // A name in Windows-1252 comes back as it went, and card.ini holds it in UTF-8.
    EXPECT_EQ(link.error_of(DlpWriteUserInfoRequest{0, 0, 0, {}, kDlpUserModifyName,
                                                    "Dr. M\xfcller"}),
              DlpError::none);
    // The escape \xfc stops before the l, which is no hex digit. A name with a letter from a to f
    // at that place would have to be split into two literals.
    EXPECT_EQ(link.get<DlpUserInfo>(DlpReadUserInfoRequest{}).user_name, "Dr. M\xfcller");

    // The handheld has a single card, number 0, so nothing more follows it and card 1 is not
    // found. The two sizes come from card.ini and the count of one is the patients' database.
    DlpStorageInfo storage = link.get<DlpStorageInfo>(DlpReadStorageInfoRequest{0});
    ASSERT_EQ(storage.cards.size(), 1u);
    EXPECT_FALSE(storage.more);
    EXPECT_EQ(storage.cards[0].ram_size, 8388608u);
    EXPECT_EQ(storage.cards[0].free_ram, 153600u);
    EXPECT_TRUE(storage.has_db_counts);
    EXPECT_EQ(storage.ram_db_count, 1);
    EXPECT_EQ(link.error_of(DlpReadStorageInfoRequest{1}), DlpError::not_found);

    EXPECT_EQ(link.error_of(DlpEndOfSyncRequest{kDlpEndNormal}), DlpError::none);
    // The link is finished before card.ini is read, so that the handheld's end is done with the
    // sync when its file is judged.
    link.finish();
    const std::string ini = read_file(hh() + "/card.ini");
    // The three lines must still stand together and unchanged: storing the user's values may add
    // to card.ini but not disturb what was there.
    EXPECT_NE(ini.find("[Card]\nRamSize=8388608\nFreeRam=153600\n"), std::string::npos) << ini;
    // The single byte 0xfc of the name has become the two UTF-8 bytes 0xc3 0xbc.
    EXPECT_NE(ini.find("UserName=Dr. M\xc3\xbcller\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("UserId=4242\n"), std::string::npos) << ini;
    // The PC's number is kept in decimal and unsigned: 0xc0a80001 is 3232235521, which would be
    // negative as a signed 32-bit value.
    EXPECT_NE(ini.find("LastSyncPc=3232235521\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("LastSync=2026-12-18 09:15:00\n"), std::string::npos) << ini;
    // Ended normally: the last sync was a successful one.
    EXPECT_NE(ini.find("SuccessfulSync=2026-12-18 09:15:00\n"), std::string::npos) << ini;
}

TEST_P(Responder, TheDatabaseListComesInPages) {
    // The names are padded to two digits so that their order by name is also their order by
    // number, and DB07 is at index 7. Unpadded, DB10 would sort before DB2.
    for (int i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "DB%02d", i);
        make_database(name, {});
    }
    // Neither of these two files may take a place in the list. Broken.pdb would sort before DB00,
    // so counting it would shift every index checked below.
    write_file(hh() + "/notes.txt", "not a database");
    write_file(hh() + "/Broken.pdb", "not a Palm database");
    LinkedHandheld link(hh(), GetParam());

    DlpDbList first =
        link.get<DlpDbList>(DlpReadDbListRequest{kDlpDbListRam | kDlpDbListMultiple, 0, 0});
    // The page size has to be more than 3 and less than 20 for the checks here: databases[3] is
    // looked at, and a second page must have something left to give.
    ASSERT_EQ(first.databases.size(), kDbListPageSize);
    EXPECT_EQ(first.flags, kDlpDbListMore);
    EXPECT_EQ(first.last_index, kDbListPageSize - 1);
    EXPECT_EQ(first.databases[0].name, "DB00");
    EXPECT_EQ(first.databases[0].misc_flags, kDlpDbMiscRamBased);
    EXPECT_EQ(first.databases[0].creator, four_char_code("Vsk1"));
    EXPECT_EQ(first.databases[0].type, four_char_code("Pat0"));
    EXPECT_EQ(first.databases[0].version, 2);
    EXPECT_EQ(first.databases[0].modification_number, 5u);
    EXPECT_EQ(first.databases[0].created.year, 2027);  // 3900000000 s after 1904
    EXPECT_EQ(first.databases[3].index, 3);

    // The next page starts one past the last index received. The cast is needed because the sum is
    // an int, which braces do not narrow to 16 bits.
    DlpDbList rest = link.get<DlpDbList>(
        DlpReadDbListRequest{kDlpDbListRam | kDlpDbListMultiple, 0, static_cast<std::uint16_t>(first.last_index + 1)});
    ASSERT_EQ(rest.databases.size(), 20 - kDbListPageSize);
    EXPECT_EQ(rest.flags, 0);
    EXPECT_EQ(rest.databases.back().name, "DB19");
    // Indexes count through the whole list and do not start over with a page, so the last of the
    // 20 databases is 19.
    EXPECT_EQ(rest.last_index, 19);

    // One at a time without the multiple flag.
    DlpDbList one = link.get<DlpDbList>(DlpReadDbListRequest{kDlpDbListRam, 0, 7});
    // The more flag is set again, this time because databases 8 to 19 follow the one returned.
    ASSERT_EQ(one.databases.size(), 1u);
    EXPECT_EQ(one.databases[0].name, "DB07");
    EXPECT_EQ(one.flags, kDlpDbListMore);

    // Three ways to find nothing: the index one past the last, a list of ROM databases only, and a
    // card other than 0. Each is an error, not an empty list.
    EXPECT_EQ(link.error_of(DlpReadDbListRequest{kDlpDbListRam, 0, 20}), DlpError::not_found);
    EXPECT_EQ(link.error_of(DlpReadDbListRequest{kDlpDbListRom, 0, 0}), DlpError::not_found);
    EXPECT_EQ(link.error_of(DlpReadDbListRequest{kDlpDbListRam, 1, 0}), DlpError::not_found);
}

TEST_P(Responder, RecordsAreReadByTheFoldersRules) {
    make_patients();
    LinkedHandheld link(hh(), GetParam());
    const std::uint8_t h =
        link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenRead, "MD-pat0-Vsk1"}).handle;
    // The count covers every record in the database, so it is 5 although this handle hides the
    // private record and one other is marked deleted.
    EXPECT_EQ(link.get<DlpOpenDbInfo>(DlpReadOpenDbInfoRequest{h}).record_count, 5);

    DlpRecord first = link.get<DlpRecord>(DlpReadRecordRequest{h, false, 0, 0, 0, kDlpReadToEnd});
    EXPECT_EQ(first.id, 0x100u);
    EXPECT_EQ(first.index, 0);
    // The stored byte kPdbRecDirty | 1 is split on its way out: the flag arrives in attributes and
    // the 1 in category.
    EXPECT_EQ(first.attributes, kDlpRecordDirty);
    EXPECT_EQ(first.category, 1);
    EXPECT_EQ(text_of(first.data), "dirty one");
    // A part of it, by id.
    DlpRecord part = link.get<DlpRecord>(DlpReadRecordRequest{h, true, 0x101, 0, 1, 3});
    EXPECT_EQ(part.index, 1);
    // Three bytes from offset 1 of "clean". The index in the answer is the record's place in the
    // database, even when it was asked for by id.
    EXPECT_EQ(text_of(part.data), "lea");

    // Private records are hidden from a handle that does not show them.
    EXPECT_EQ(link.error_of(DlpReadRecordRequest{h, false, 0, 3, 0, kDlpReadToEnd}),
              DlpError::not_found);
    EXPECT_EQ(link.error_of(DlpReadRecordRequest{h, true, 0x103, 0, 0, kDlpReadToEnd}),
              DlpError::not_found);
    // Index 5 is one past the last record, and 0x999 below is an id that no record has. Both get
    // the same error as a hidden record, so the answer does not tell them apart.
    EXPECT_EQ(link.error_of(DlpReadRecordRequest{h, false, 0, 5, 0, kDlpReadToEnd}),
              DlpError::not_found);
    EXPECT_EQ(link.error_of(DlpReadRecordRequest{h, true, 0x999, 0, 0, kDlpReadToEnd}),
              DlpError::not_found);

    // The modified ones, deleted and hidden ones passed over.
    std::vector<std::uint32_t> modified;
    // Two records are expected and the third call ends the loop. The bound of five keeps the test
    // from running on if the handheld never reported the end.
    for (int i = 0; i < 5; ++i) {
        DlpResponse r = link.call(DlpReadNextModifiedRecRequest{h});
        if (r.error != 0) {
            EXPECT_EQ(r.error, static_cast<std::uint16_t>(DlpError::not_found));
            break;
        }
        DlpRecord got;
        ASSERT_TRUE(dlp_parse(r, got));
        modified.push_back(got.id);
    }
    // 0x101 is left out as clean, 0x102 as deleted and 0x103 as private, though the last two are
    // dirty as well.
    EXPECT_EQ(modified, (std::vector<std::uint32_t>{0x100, 0x104}));
    // ResetRecordIndex starts them over.
    EXPECT_EQ(link.error_of(DlpResetRecordIndexRequest{h}), DlpError::none);
    EXPECT_EQ(link.get<DlpRecord>(DlpReadNextModifiedRecRequest{h}).id, 0x100u);

    // The id list has another rule than the modified records: the deleted 0x102 is in it, and only
    // the private 0x103 is missing. The two numbers after the flags are the start and the most ids
    // wanted, so 1 and 2 below give the second and third id.
    EXPECT_EQ(link.get<DlpRecordIdList>(DlpReadRecordIdListRequest{h, 0, 0, 0xffff}).ids,
              (std::vector<std::uint32_t>{0x100, 0x101, 0x102, 0x104}));
    EXPECT_EQ(link.get<DlpRecordIdList>(DlpReadRecordIdListRequest{h, 0, 1, 2}).ids,
              (std::vector<std::uint32_t>{0x101, 0x102}));
    EXPECT_EQ(link.error_of(DlpReadRecordIdListRequest{h, 0, 5, 10}), DlpError::not_found);

    DlpBlock app = link.get<DlpBlock>(DlpReadAppBlockRequest{h, 0, kDlpReadToEnd});
    EXPECT_EQ(app.size, 3);
    EXPECT_EQ(text_of(app.data), "APP");
    // The database was made without a sort block. That is reported as not found, not as a block of
    // length zero.
    EXPECT_EQ(link.error_of(DlpReadSortBlockRequest{h, 0, kDlpReadToEnd}), DlpError::not_found);

    // A handle for reading changes nothing.
    EXPECT_EQ(link.error_of(DlpWriteRecordRequest{h, 0, 0, 0, {1}}), DlpError::read_only);
    EXPECT_EQ(link.error_of(DlpDeleteRecordRequest{h, true, 0}), DlpError::read_only);
    EXPECT_EQ(link.error_of(DlpResetSyncFlagsRequest{h}), DlpError::read_only);
    EXPECT_EQ(link.error_of(DlpWriteAppBlockRequest{h, {1}}), DlpError::read_only);

    // A second opening, and handles that are none.
    EXPECT_EQ(link.error_of(DlpOpenDbRequest{0, kDlpOpenRead, "MD-pat0-Vsk1"}),
              DlpError::already_open);
    // Only one database is open, so the number after its handle belongs to none. The cast brings
    // the int sum back to the handle's 8 bits.
    EXPECT_EQ(link.error_of(DlpReadOpenDbInfoRequest{static_cast<std::uint8_t>(h + 1)}),
              DlpError::none_open);
    EXPECT_EQ(link.error_of(DlpOpenDbRequest{0, kDlpOpenRead, "Nothing"}), DlpError::not_found);
    // A mode that asks for neither reading nor writing is a bad parameter. It is tried while the
    // database is open, so this check comes before the one for a second opening.
    EXPECT_EQ(link.error_of(DlpOpenDbRequest{0, 0, "MD-pat0-Vsk1"}), DlpError::param);
    EXPECT_EQ(link.error_of(DlpCloseDbRequest{h, false}), DlpError::none);
    // A close ends the handle at once; closing it again is an error and not silently accepted.
    EXPECT_EQ(link.error_of(DlpCloseDbRequest{h, false}), DlpError::none_open);

    // Shown, the private record is there.
    const std::uint8_t shown =
        link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenRead | kDlpOpenSecret, "MD-pat0-Vsk1"})
            .handle;
    DlpRecord secret = link.get<DlpRecord>(DlpReadRecordRequest{shown, true, 0x103, 0, 0, 0xffff});
    EXPECT_EQ(secret.attributes, kDlpRecordDirty | kDlpRecordSecret);
    EXPECT_EQ(secret.category, 2);
}

TEST_P(Responder, WritesReachTheFileAtCloseOnly) {
    make_patients();
    // The raw bytes are kept, not the parsed database, so that any rewriting of the file would
    // show, even one with equal records.
    const std::string before = read_file(path_of("MD-pat0-Vsk1"));
    LinkedHandheld link(hh(), GetParam());
    const std::uint8_t h =
        link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"}).handle;

    // A new record gets a fresh id past every id in the file; the written record keeps only
    // its dirty and private flags and its category.
    const std::uint32_t added =
        link.get<DlpWrittenRecord>(
                DlpWriteRecordRequest{h, 0, kDlpRecordDirty | kDlpRecordDeleted | kDlpRecordBusy,
                                      0x13, Bytes{'n', 'e', 'w'}})
            .id;
    // The highest id in the file is 0x104, so the new record gets 0x105. Writing with id 0 is what
    // asks for a fresh one.
    EXPECT_EQ(added, 0x105u);
    // With an id that exists the record is replaced where it stands, and the same id comes back.
    EXPECT_EQ(link.get<DlpWrittenRecord>(
                      DlpWriteRecordRequest{h, 0x101, kDlpRecordSecret, 4, Bytes{'c', '2'}})
                  .id,
              0x101u);
    EXPECT_EQ(link.error_of(DlpDeleteRecordRequest{h, false, 0x100}), DlpError::none);
    // The deletion removed the record from the open database instead of marking it, so a second
    // one finds nothing.
    EXPECT_EQ(link.error_of(DlpDeleteRecordRequest{h, false, 0x100}), DlpError::not_found);
    // Record ids have 24 bits, and 0x1000000 is the first value that does not fit. The 65536 bytes
    // of the next request are likewise one more than the largest record size of 65535.
    EXPECT_EQ(link.error_of(DlpWriteRecordRequest{h, 0x1000000, 0, 0, {}}), DlpError::param);
    EXPECT_EQ(link.error_of(DlpWriteRecordRequest{h, 0, 0, 0, Bytes(65536, 1)}), DlpError::limit);
    EXPECT_EQ(link.error_of(DlpWriteSortBlockRequest{h, {'S'}}), DlpError::none);
    EXPECT_EQ(link.error_of(DlpResetSyncFlagsRequest{h}), DlpError::none);
    EXPECT_EQ(link.error_of(DlpCleanUpDatabaseRequest{h}), DlpError::none);
    // Each change above was answered as done, yet so far it exists only in the open database. The
    // tests of a lost link rely on this.
    EXPECT_EQ(read_file(path_of("MD-pat0-Vsk1")), before);  // nothing yet

    EXPECT_EQ(link.error_of(DlpCloseDbRequest{h, false}), DlpError::none);
    PalmDatabase db = database("MD-pat0-Vsk1");
    // 0x100 purged, 0x102 (deleted) cleaned up, every dirty mark reset.
    ASSERT_EQ(db.records.size(), 4u);
    // Five records, plus one added, less one purged and one cleaned up, leave four in their former
    // order with the new one last.
    EXPECT_EQ(db.records[0].unique_id, 0x101u);
    EXPECT_EQ(db.records[0].attributes, kPdbRecPrivate | 4);
    EXPECT_EQ(text_of(db.records[0].data), "c2");
    EXPECT_EQ(db.records[1].unique_id, 0x103u);
    // This handle was not opened to show private records, but the reset still reached 0x103: its
    // dirty flag is gone, while its private flag and category stay.
    EXPECT_EQ(db.records[1].attributes, kPdbRecPrivate | 2);
    EXPECT_EQ(db.records[2].unique_id, 0x104u);
    EXPECT_EQ(db.records[2].attributes, 0);
    EXPECT_EQ(db.records[3].unique_id, 0x105u);
    // Of the category 0x13 only the low four bits were kept, which gives 3. The deleted and busy
    // flags were dropped at the write, and the dirty flag by the reset.
    EXPECT_EQ(db.records[3].attributes, 3);
    EXPECT_EQ(text_of(db.records[3].data), "new");
    EXPECT_EQ(text_of(db.sort_info), "S");
    EXPECT_EQ(text_of(db.app_info), "APP");
    // All the changes of one opening count as a single modification, so the number goes from 5 to
    // 6.
    EXPECT_EQ(db.modification_number, 6u);
    // The seed has to lie past the last id given out, or a later opening could hand out 0x105
    // again.
    EXPECT_GE(db.unique_id_seed, 0x106u);

    // Every record purged; then a write through CloseDB all.
    const std::uint8_t again =
        link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"}).handle;
    EXPECT_EQ(link.error_of(DlpDeleteRecordRequest{again, true, 0}), DlpError::none);
    // The id goes on from 0x105 although no record is left to count from. An id once used is not
    // given to another record.
    EXPECT_EQ(link.get<DlpWrittenRecord>(DlpWriteRecordRequest{again, 0, 0, 0, {'x'}}).id,
              0x106u);
    // The request closes by its all flag and carries 0 instead of the handle. It must save the
    // changes just as closing one handle does.
    EXPECT_EQ(link.error_of(DlpCloseDbRequest{0, true}), DlpError::none);
    db = database("MD-pat0-Vsk1");
    ASSERT_EQ(db.records.size(), 1u);
    EXPECT_EQ(db.records[0].unique_id, 0x106u);
}

TEST_P(Responder, DatabasesAreCreatedAndDeleted) {
    make_patients();
    LinkedHandheld link(hh(), GetParam());
    // The request takes the creator before the type, the other way round from the order in which
    // make_database sets them. Swapped codes would compile unnoticed.
    EXPECT_EQ(link.error_of(DlpCreateDbRequest{four_char_code("Vsk1"), four_char_code("Pat0"), 0,
                                               0, 0, "MD-pat0-Vsk1"}),
              DlpError::exists);
    EXPECT_EQ(link.error_of(DlpCreateDbRequest{four_char_code("Vsk1"), four_char_code("Appl"), 0,
                                               kPdbResourceDatabase, 0, "An app"}),
              DlpError::not_supported);
    const std::uint8_t h = link.get<DlpDbHandle>(DlpCreateDbRequest{four_char_code("Vsk1"),
                                                                    four_char_code("Ccd0"), 0,
                                                                    0x0008, 3, "MD-cc0-Vsk1"})
                               .handle;
    EXPECT_EQ(link.error_of(DlpWriteAppBlockRequest{h, Bytes{1, 2, 3, 4}}), DlpError::none);
    // Ids in a new database start at 1, since 0 in a write request means that an id is wanted.
    EXPECT_EQ(link.get<DlpWrittenRecord>(DlpWriteRecordRequest{h, 0, 0, 0, {'t'}}).id, 1u);
    EXPECT_FALSE(fs::exists(path_of("MD-cc0-Vsk1")));
    // Listed while open, though it has no file yet.
    DlpDbList list =
        link.get<DlpDbList>(DlpReadDbListRequest{kDlpDbListRam | kDlpDbListMultiple, 0, 0});
    ASSERT_EQ(list.databases.size(), 2u);
    // The list is in order of names, not of creation: "MD-cc0" sorts before "MD-pat0", so the
    // newer database comes first.
    EXPECT_EQ(list.databases[0].name, "MD-cc0-Vsk1");
    // An open database cannot be deleted. After the close it is an ordinary file like the others.
    EXPECT_EQ(link.error_of(DlpDeleteDbRequest{0, "MD-cc0-Vsk1"}), DlpError::open);
    EXPECT_EQ(link.error_of(DlpCloseDbRequest{h, false}), DlpError::none);

    PalmDatabase made = database("MD-cc0-Vsk1");
    EXPECT_EQ(made.type, four_char_code("Ccd0"));
    EXPECT_EQ(made.attributes, 0x0008);
    EXPECT_EQ(made.version, 3);
    EXPECT_EQ(made.app_info, (Bytes{1, 2, 3, 4}));
    ASSERT_EQ(made.records.size(), 1u);

    EXPECT_EQ(link.error_of(DlpDeleteDbRequest{0, "MD-pat0-Vsk1"}), DlpError::none);
    EXPECT_FALSE(fs::exists(path_of("MD-pat0-Vsk1")));
    EXPECT_EQ(link.error_of(DlpDeleteDbRequest{0, "MD-pat0-Vsk1"}), DlpError::not_found);
    EXPECT_EQ(link.error_of(DlpDeleteDbRequest{0, "../hh"}), DlpError::not_found);
}

TEST_P(Responder, FindDbByNameAndByHandle) {
    // This name sorts before the patients' database and puts it at index 1, so the index checked
    // below is not just the zero of an unset field.
    make_database("Another", {});
    make_patients();
    LinkedHandheld link(hh(), GetParam());
    DlpFoundDb found = link.get<DlpFoundDb>(DlpFindDbRequest{
        kDlpFindDbGetAttributes | kDlpFindDbGetSize, false, 0, "MD-pat0-Vsk1", 0});
    ASSERT_TRUE(found.has_info);
    EXPECT_EQ(found.info.name, "MD-pat0-Vsk1");
    EXPECT_EQ(found.info.index, 1);
    EXPECT_EQ(found.info.creator, four_char_code("Vsk1"));
    EXPECT_EQ(found.info.version, 2);
    ASSERT_TRUE(found.has_sizes);
    EXPECT_EQ(found.record_count, 5u);
    // The sum is 43 bytes of record data. Deleted and private records are counted, the three bytes
    // of the app block are not; total_bytes, in contrast, is the size of the whole file.
    EXPECT_EQ(found.data_bytes, 9u + 5 + 7 + 13 + 9);
    EXPECT_EQ(found.total_bytes, fs::file_size(path_of("MD-pat0-Vsk1")));
    EXPECT_EQ(found.app_block_size, 0u);  // by name, not told

    const std::uint8_t h =
        link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"}).handle;
    EXPECT_EQ(link.error_of(DlpWriteRecordRequest{h, 0, 0, 0, Bytes(100, 1)}), DlpError::none);
    found = link.get<DlpFoundDb>(
        DlpFindDbRequest{kDlpFindDbGetSize | kDlpFindDbGetMaxRecordSize, true, 0, "", h});
    // Attributes were not asked for this time, so the answer has no info part and its fields must
    // not be read.
    EXPECT_FALSE(found.has_info);
    // The five records of the file and the unsaved one. The largest record is likewise the new one
    // of 100 bytes, where the file itself has none over 13.
    EXPECT_EQ(found.record_count, 6u);  // as it stands open
    EXPECT_EQ(found.app_block_size, 3u);
    EXPECT_EQ(found.max_record_size, 100u);

    EXPECT_EQ(link.error_of(DlpFindDbRequest{kDlpFindDbGetAttributes, false, 0, "None", 0}),
              DlpError::not_found);
    // An unknown handle is answered with not_found here, while ReadOpenDBInfo answers none_open
    // for it.
    EXPECT_EQ(link.error_of(DlpFindDbRequest{kDlpFindDbGetAttributes, true, 0, "",
                                             static_cast<std::uint8_t>(h + 1)}),
              DlpError::not_found);
    // This search is put together from raw argument bytes, as it asks by neither name nor handle.
    // It is refused with an error in an ordinary answer, so call() returns a response to look at.
    DlpRequest by_type{DlpFunction::find_db, {{0x22, {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}}}};
    EXPECT_EQ(link.call(by_type).error, static_cast<std::uint16_t>(DlpError::not_supported));
}

TEST_P(Responder, AtMostThirtyTwoDatabasesAreOpen) {
    // One database more than can be open at a time, so that the last opening fails for the limit
    // and not for a missing file.
    for (int i = 0; i < 33; ++i) {
        make_database("D" + std::to_string(i), {});
    }
    LinkedHandheld link(hh(), GetParam());
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(link.error_of(DlpOpenDbRequest{0, kDlpOpenRead, "D" + std::to_string(i)}),
                  DlpError::none);
    }
    // D0 to D31 are open, so D32 is the thirty-third.
    EXPECT_EQ(link.error_of(DlpOpenDbRequest{0, kDlpOpenRead, "D32"}), DlpError::too_many_open);
    // Creating a database also opens it, so it needs a free handle and fails at the same limit.
    EXPECT_EQ(link.error_of(DlpCreateDbRequest{1, 2, 0, 0, 0, "New"}), DlpError::too_many_open);
}

TEST_P(Responder, AnUnknownRequestIsNotSupported) {
    LinkedHandheld link(hh(), GetParam());
    // ReadFeature, with its arguments as a desktop sends them.
    DlpRequest feature{DlpFunction::read_feature, {{0x20, {'p', 's', 'y', 's', 0, 1}}}};
    EXPECT_EQ(link.call(feature).error, static_cast<std::uint16_t>(DlpError::not_supported));
    // A request whose argument is short of its fields.
    DlpRequest cut{DlpFunction::open_db, {{0x20, {0, 0x80, 'A'}}}};
    // An argument that cannot be read is answered with a parameter error; it does not end the
    // link, as the next request shows.
    EXPECT_EQ(link.call(cut).error, static_cast<std::uint16_t>(DlpError::param));
    // The link goes on.
    EXPECT_EQ(link.error_of(DlpOpenConduitRequest{}), DlpError::none);
}

TEST_P(Responder, TheLogAndTheEndOfTheSync) {
    LinkedHandheld link(hh(), GetParam());
    EXPECT_EQ(link.error_of(DlpAddSyncLogEntryRequest{"Voskari: 2 records\n"}), DlpError::none);
    // One request with two lines, the first ending in a carriage return and a line feed. The log
    // has to hold two entries, each with its own prefix and without the carriage return.
    EXPECT_EQ(link.error_of(DlpAddSyncLogEntryRequest{"OK Voskari\r\nOK Backup\n"}),
              DlpError::none);
    EXPECT_EQ(link.error_of(DlpEndOfSyncRequest{kDlpEndOther}), DlpError::none);
    link.finish();
    // Being served means that the sync came to its EndOfSync, whatever reason that gave. A desktop
    // that goes away without one leaves this false.
    EXPECT_TRUE(link.served()) << link.served().message();
    const std::string log = read_file(hh() + "/HotSync.log");
    EXPECT_NE(log.find(" -1 Voskari: 2 records\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" -1 OK Voskari\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" -1 OK Backup\n"), std::string::npos) << log;
    // An abnormal end is no successful sync.
    EXPECT_EQ(read_file(hh() + "/card.ini").find("SuccessfulSync=2"), std::string::npos);
}

TEST_P(Responder, ALinkLostBeforeTheCloseLeavesTheFileAsItWas) {
    make_patients();
    const std::string before = read_file(path_of("MD-pat0-Vsk1"));
    {
        // The handheld drops the link on the fourth request, the close.
        LinkedHandheld link(hh(), GetParam(), 4);
        // The requests are counted from here: the open is the first, the deletion the second, the
        // write the third. An added request would move the loss of the link away from the close.
        const std::uint8_t h =
            link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"}).handle;
        EXPECT_EQ(link.error_of(DlpDeleteRecordRequest{h, true, 0}), DlpError::none);
        EXPECT_EQ(link.error_of(DlpWriteRecordRequest{h, 0, 0, 0, {'x'}}), DlpError::none);
        DlpResponse response;
        // Sent through the desktop's own end, because what is expected is a failed call, seen in
        // the Status, and not an error code in an answer.
        Status closed = link.desktop().call(dlp_request(DlpCloseDbRequest{h, false}), response);
        EXPECT_FALSE(closed);
        link.finish();
        // The database was still open when the link went, with its deletion and its new record
        // unsaved.
        EXPECT_EQ(link.databases_left_open(), 1u);
    }
    EXPECT_EQ(read_file(path_of("MD-pat0-Vsk1")), before);
    {
        // The desktop goes away with the database open.
        LinkedHandheld link(hh(), GetParam());
        const std::uint8_t h =
            link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"}).handle;
        EXPECT_EQ(link.error_of(DlpDeleteRecordRequest{h, true, 0}), DlpError::none);
        link.finish();
        // No EndOfSync was sent, so the handheld's end must report the sync as not completed.
        EXPECT_FALSE(link.served());
    }
    EXPECT_EQ(read_file(path_of("MD-pat0-Vsk1")), before);
    {
        // EndOfSync drops what is open too.
        LinkedHandheld link(hh(), GetParam());
        const std::uint8_t h =
            link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"}).handle;
        EXPECT_EQ(link.error_of(DlpDeleteRecordRequest{h, true, 0}), DlpError::none);
        // The request itself succeeds with the database still open. Even a normal end does not
        // save for the desktop: only a close does.
        EXPECT_EQ(link.error_of(DlpEndOfSyncRequest{kDlpEndNormal}), DlpError::none);
    }
    // This block calls no finish(); the link goes out of scope before the file is compared.
    EXPECT_EQ(read_file(path_of("MD-pat0-Vsk1")), before);
}

// Runs each test of the fixture once for every wire, so what they expect may not depend on the
// transport. The last argument names the instances.
INSTANTIATE_TEST_SUITE_P(Wires, Responder,
                         ::testing::Values(Wire::netsync_pair, Wire::netsync_loopback,
                                           Wire::serial_pair, Wire::serial_pty),
                         testing_support::wire_name);

// The same steps through the folder's Sync Manager and over a link leave the same database.
TEST(ResponderAndFolder, TheSameStepsLeaveTheSameDatabase) {
    TempDir dir;
    const std::vector<PalmRecord> records = {
        record(kPdbRecDirty | 1, 0x10, "one"), record(0, 0x11, "two"),
        record(kPdbRecDirty | kPdbRecDeleted, 0x12, "three"),
        record(kPdbRecDirty | kPdbRecPrivate, 0x13, "four")};
    // Both folders start from the same database under the same name, so that any difference at the
    // end comes from the steps.
    for (const char* side : {"folder", "link"}) {
        fs::create_directory(dir.file(side));
        PalmDatabase db;
        db.name = "MD-pat0-Vsk1";
        db.records = records;
        ASSERT_TRUE(succeeded(write_palm_database(dir.file(side) + "/MD-pat0-Vsk1.pdb", db)));
    }
    std::vector<std::uint32_t> folder_read, link_read;
    {
        AttachedHandheld folder;
        ASSERT_EQ(folder.attach(dir.file("folder"), SyncFaults{}), SYNCERR_NONE);
        SyncDbHandle h = 0;
        ASSERT_EQ(folder.open_database("MD-pat0-Vsk1", 0, &h, SYNC_MODE_READ | SYNC_MODE_WRITE),
                  SYNCERR_NONE);
        // Any error ends the loop, not only the one for no more records. A side that failed early
        // would show as a shorter list in the comparison below.
        for (;;) {
            std::uint8_t buffer[100];
            SyncRecordInfo info{};
            info.db = h;
            info.buffer = buffer;
            info.buffer_size = sizeof buffer;
            if (folder.read_next_modified(&info) != SYNCERR_NONE) {
                break;
            }
            folder_read.push_back(info.record_id);
        }
        std::uint8_t data[] = {'n'};
        // Id 0 adds a record. The deleted flag is sent on purpose, to see that both ways treat a
        // flag the writer should not set alike.
        SyncRecordInfo write{h, kPdbRecDirty | kPdbRecDeleted, 5, 0, 0, 1, 1, data};
        ASSERT_EQ(folder.write_record(&write), SYNCERR_NONE);
        // The same structure is used again with only the id changed, so the second write replaces
        // "two" with the same byte, flags and category.
        write.record_id = 0x11;
        ASSERT_EQ(folder.write_record(&write), SYNCERR_NONE);
        ASSERT_EQ(folder.reset_sync_flags(h), SYNCERR_NONE);
        ASSERT_EQ(folder.close_database(h), SYNCERR_NONE);
    }
    {
        LinkedHandheld link(dir.file("link"), Wire::netsync_pair);
        const std::uint8_t h =
            link.get<DlpDbHandle>(DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"}).handle;
        for (;;) {
            DlpResponse r = link.call(DlpReadNextModifiedRecRequest{h});
            DlpRecord got;
            if (r.error != 0 || !dlp_parse(r, got)) {
                break;
            }
            link_read.push_back(got.id);
        }
        const Bytes data = {'n'};
        // From here the order must stay that of the folder's steps: add, replace 0x11, reset the
        // flags, close. The flags sent are the same kPdbRec values.
        link.get<DlpWrittenRecord>(
            DlpWriteRecordRequest{h, 0, kPdbRecDirty | kPdbRecDeleted, 5, data});
        link.get<DlpWrittenRecord>(
            DlpWriteRecordRequest{h, 0x11, kPdbRecDirty | kPdbRecDeleted, 5, data});
        EXPECT_EQ(link.error_of(DlpResetSyncFlagsRequest{h}), DlpError::none);
        EXPECT_EQ(link.error_of(DlpCloseDbRequest{h, false}), DlpError::none);
    }
    // The two sides are compared with each other and not with fixed ids; the rule itself is
    // checked in the tests of records above.
    EXPECT_EQ(folder_read, link_read);
    PalmDatabase folder_db, link_db;
    ASSERT_TRUE(succeeded(read_palm_database(dir.file("folder/MD-pat0-Vsk1.pdb"), folder_db)));
    ASSERT_TRUE(succeeded(read_palm_database(dir.file("link/MD-pat0-Vsk1.pdb"), link_db)));
    // The two databases were closed one after the other, perhaps in different seconds, so the
    // modification date is the one field allowed to differ.
    folder_db.modification_date = link_db.modification_date = 0;
    Bytes folder_bytes, link_bytes;
    // Comparing the serialized bytes covers everything the file format holds, such as ids, flags
    // and order, without naming each field.
    ASSERT_TRUE(succeeded(serialize_palm_database(folder_db, folder_bytes)));
    ASSERT_TRUE(succeeded(serialize_palm_database(link_db, link_bytes)));
    EXPECT_EQ(folder_bytes, link_bytes);
}

}  // namespace
}  // namespace talvo
