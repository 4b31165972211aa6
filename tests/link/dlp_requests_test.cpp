// Typed DLP requests and responses: each goes to bytes and back unchanged (the desktop's
// encoding read by the handheld's side and the other way), the layouts handhelds expect for a
// few requests byte by byte, and fields that run past their argument.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "link/dlp_requests.h"

namespace talvo {
namespace {

using Bytes = std::vector<unsigned char>;

// A named check with its field type hidden inside the function, so that cases of different types
// fit in one vector.
struct RoundTrip {
    const char* name;
    std::function<testing::AssertionResult()> check;
};

// Builds a check that takes fields through the whole path: typed fields to a DlpRequest, to bytes,
// back to a DlpRequest, and to typed fields again. It stops at the first step that fails and gives
// that step's message.
template <typename T>
RoundTrip request_case(const char* name, T fields) {
    // The fields are captured by copy, because the check runs later, when this function's
    // parameters are gone.
    return {name, [fields]() -> testing::AssertionResult {
                Bytes bytes;
                if (Status s = dlp_encode_request(dlp_request(fields), bytes); !s) {
                    return testing::AssertionFailure() << s.message();
                }
                DlpRequest decoded;
                if (Status s = dlp_decode_request(bytes, decoded); !s) {
                    return testing::AssertionFailure() << s.message();
                }
                // Compared apart from the fields: the function id is part of the type, not of its
                // values, so comparing the fields would not show a wrong one.
                if (decoded.function != T::function) {
                    return testing::AssertionFailure() << "function changed";
                }
                // Value-initialised, so a field the parser leaves alone compares as its default
                // rather than as whatever was in memory.
                T back{};
                if (Status s = dlp_parse(decoded, back); !s) {
                    return testing::AssertionFailure() << s.message();
                }
                if (!(back == fields)) {
                    return testing::AssertionFailure() << "fields changed";
                }
                return testing::AssertionSuccess();
            }};
}

// The same path for a response. The function is passed in because one type can answer several
// requests: DlpDbHandle serves both open_db and create_db, and DlpRecord both ways of reading a
// record.
template <typename T>
RoundTrip response_case(const char* name, DlpFunction function, T fields) {
    return {name, [function, fields]() -> testing::AssertionResult {
                Bytes bytes;
                // The error code is 0, since these cases carry the fields of a request that
                // succeeded.
                DlpResponse response{function, 0, dlp_response_arguments(fields)};
                if (Status s = dlp_encode_response(response, bytes); !s) {
                    return testing::AssertionFailure() << s.message();
                }
                DlpResponse decoded;
                // The decoder gets the same function the response was built with, so a mismatch
                // between the two would fail here, before the fields are parsed.
                if (Status s = dlp_decode_response(bytes, function, decoded); !s) {
                    return testing::AssertionFailure() << s.message();
                }
                T back{};
                if (Status s = dlp_parse(decoded, back); !s) {
                    return testing::AssertionFailure() << s.message();
                }
                if (!(back == fields)) {
                    return testing::AssertionFailure() << "fields changed";
                }
                return testing::AssertionSuccess();
            }};
}

// The fields run from the year down to the second. The year needs two bytes, 2026 being 07 ea, so
// a swapped byte order shows in the layout test below.
const DlpDateTime kNoon{2026, 12, 18, 12, 30, 5};

TEST(DlpRequests, EveryRequestReadsBackAsWritten) {
    // Requests with two shapes appear once in each: a record by index or by id, one database
    // closed or all of them, a database found by name or by handle. A field that the chosen shape
    // does not send must hold its default here, or the comparison fails; ReadRecord by index
    // therefore has an id of 0. The 300 and 64000 byte blocks are too long for a tiny argument,
    // and the empty ones check that no data also survives.
    const std::vector<RoundTrip> cases = {
        request_case("ReadSysInfo", DlpReadSysInfoRequest{}),
        request_case("ReadUserInfo", DlpReadUserInfoRequest{}),
        request_case("WriteUserInfo",
                     DlpWriteUserInfoRequest{7, 0, 0x12345678, kNoon,
                                             kDlpUserModifyLastSyncPc | kDlpUserModifySyncDate,
                                             "Dr. Ahola"}),
        request_case("ReadStorageInfo", DlpReadStorageInfoRequest{1}),
        request_case("ReadDBList", DlpReadDbListRequest{kDlpDbListRam | kDlpDbListMultiple, 0, 9}),
        request_case("OpenDB", DlpOpenDbRequest{0, kDlpOpenReadWrite, "VskPatients"}),
        request_case("CreateDB", DlpCreateDbRequest{four_char_code("Vsk1"), four_char_code("DATA"),
                                                    0, 0x0008, 3, "VskTemplates"}),
        request_case("CloseDB one", DlpCloseDbRequest{4, false}),
        request_case("CloseDB all", DlpCloseDbRequest{0, true}),
        request_case("DeleteDB", DlpDeleteDbRequest{0, "VskOld"}),
        request_case("ReadOpenDBInfo", DlpReadOpenDbInfoRequest{2}),
        request_case("ReadRecord by index", DlpReadRecordRequest{2, false, 0, 497, 0, 0xffff}),
        request_case("ReadRecord by id", DlpReadRecordRequest{2, true, 0x00abcdef, 0, 16, 1000}),
        request_case("ReadNextModifiedRec", DlpReadNextModifiedRecRequest{2}),
        request_case("WriteRecord",
                     DlpWriteRecordRequest{2, 0x00100001, kDlpRecordDirty, 3, Bytes(64000, 0xe7)}),
        request_case("WriteRecord empty", DlpWriteRecordRequest{2, 0, 0, 0, {}}),
        request_case("DeleteRecord by id", DlpDeleteRecordRequest{2, false, 0x00100001}),
        request_case("DeleteRecord all", DlpDeleteRecordRequest{2, true, 0}),
        request_case("ResetSyncFlags", DlpResetSyncFlagsRequest{2}),
        request_case("AddSyncLogEntry", DlpAddSyncLogEntryRequest{"OK Voskari\n"}),
        request_case("OpenConduit", DlpOpenConduitRequest{}),
        request_case("EndOfSync", DlpEndOfSyncRequest{kDlpEndOther}),
        request_case("ReadRecordIDList", DlpReadRecordIdListRequest{2, 0x80, 0, 500}),
        request_case("ReadAppBlock", DlpReadAppBlockRequest{2, 0, 0xffff}),
        request_case("ReadSortBlock", DlpReadSortBlockRequest{2, 4, 100}),
        request_case("WriteAppBlock", DlpWriteAppBlockRequest{2, Bytes(300, 0x5a)}),
        request_case("WriteAppBlock removing it", DlpWriteAppBlockRequest{2, {}}),
        request_case("WriteSortBlock", DlpWriteSortBlockRequest{3, {1, 2, 3}}),
        request_case("CleanUpDatabase", DlpCleanUpDatabaseRequest{2}),
        request_case("ResetRecordIndex", DlpResetRecordIndexRequest{2}),
        request_case("FindDB by name",
                     DlpFindDbRequest{kDlpFindDbGetAttributes | kDlpFindDbGetSize, false, 0,
                                      "MD-pat0-Vsk1", 0}),
        request_case("FindDB by handle",
                     DlpFindDbRequest{kDlpFindDbGetMaxRecordSize, true, 0, "", 3}),
        request_case("GetSysDateTime", DlpGetSysDateTimeRequest{}),
        request_case("SetSysDateTime", DlpSetSysDateTimeRequest{kNoon}),
    };
    // The checks do not stop the test, so one run reports each case that fails, with its name
    // after the message from the check.
    for (const RoundTrip& c : cases) {
        EXPECT_TRUE(c.check()) << c.name;
    }
}

TEST(DlpRequests, EveryResponseReadsBackAsWritten) {
    DlpSysInfo sys{0x05400000, 0x00010001, {'p', 'a', 'l', 'm'}, true, 1, 4, 1, 0, 0xfffe};
    // Without the version part its fields are not sent and read back as zero, so they have to be
    // zero here as well.
    DlpSysInfo old_sys{0x03000000, 0, {}, false, 0, 0, 0, 0, 0};
    DlpUserInfo user{7, 0, 0x12345678, kNoon, kNoon, "Dr. Ahola", {1, 2, 3}};
    // A user with empty dates, name and trailing bytes: empty values must come back empty, not as
    // some other date or text.
    DlpUserInfo nobody{};
    DlpCardInfo card{0, 1, kNoon, 4 << 20, 16 << 20, 9 << 20, "PalmCard", "Palm Inc."};
    // Its last string is empty and its sizes are zero. In one list after card, it also checks that
    // the reader finds where the entry before it ends.
    DlpCardInfo odd{1, 1, {}, 0, 0, 0, "Odd", ""};
    // One of the three dates is left empty, so set and unset dates are read from the same entry.
    DlpDbInfo db{0x40, 0x0008, four_char_code("DATA"), four_char_code("Vsk1"), 1, 42, kNoon, kNoon,
                 {},   3,      "VskPatients"};
    // Optional parts are tried both present and absent: FindDB has the information and the sizes
    // together, then each alone, with the absent part at its defaults. ReadDBList holds the same
    // entry twice, so the second is read correctly only if the first was stepped over by its exact
    // length. A deleted record and a sort block come without data.
    const std::vector<RoundTrip> cases = {
        response_case("ReadSysInfo", DlpFunction::read_sys_info, sys),
        response_case("ReadSysInfo without versions", DlpFunction::read_sys_info, old_sys),
        response_case("ReadUserInfo", DlpFunction::read_user_info, user),
        response_case("ReadUserInfo never synced", DlpFunction::read_user_info, nobody),
        response_case("ReadStorageInfo", DlpFunction::read_storage_info,
                      DlpStorageInfo{1, false, {card, odd}, true, 120, 30}),
        response_case("ReadStorageInfo old", DlpFunction::read_storage_info,
                      DlpStorageInfo{0, true, {card}, false, 0, 0}),
        response_case("ReadDBList", DlpFunction::read_db_list,
                      DlpDbList{3, kDlpDbListMore, {db, db}}),
        response_case("OpenDB", DlpFunction::open_db, DlpDbHandle{5}),
        response_case("CreateDB", DlpFunction::create_db, DlpDbHandle{6}),
        response_case("ReadOpenDBInfo", DlpFunction::read_open_db_info, DlpOpenDbInfo{498}),
        response_case("ReadRecord", DlpFunction::read_record,
                      DlpRecord{0x00100001, 7, kDlpRecordDirty, 2, Bytes(64000, 0x11)}),
        response_case("ReadNextModifiedRec", DlpFunction::read_next_modified_rec,
                      DlpRecord{0x00100002, 8, kDlpRecordDeleted, 0, {}}),
        response_case("WriteRecord", DlpFunction::write_record, DlpWrittenRecord{0x00100003}),
        response_case("ReadRecordIDList", DlpFunction::read_record_id_list,
                      DlpRecordIdList{{0x00100001, 0x00100002, 0x00ffffff}}),
        response_case("ReadAppBlock", DlpFunction::read_app_block, DlpBlock{300, Bytes(300, 1)}),
        response_case("ReadSortBlock", DlpFunction::read_sort_block, DlpBlock{0, {}}),
        response_case("GetSysDateTime", DlpFunction::get_sys_date_time, DlpSysDateTime{kNoon}),
        response_case("FindDB", DlpFunction::find_db,
                      DlpFoundDb{true, 0, 0x1234, 0, db, true, 3, 400, 300, 10, 0, 120}),
        response_case("FindDB information only", DlpFunction::find_db,
                      DlpFoundDb{true, 0, 0, 0, db, false, 0, 0, 0, 0, 0, 0}),
        response_case("FindDB sizes only", DlpFunction::find_db,
                      DlpFoundDb{false, 0, 0, 0, {}, true, 1, 2, 3, 4, 5, 6}),
    };
    // As for the requests, a failing case does not keep the later ones from running.
    for (const RoundTrip& c : cases) {
        EXPECT_TRUE(c.check()) << c.name;
    }
}

// Layouts as the public descriptions of the protocol give them.
TEST(DlpRequests, RequestsHaveTheLayoutsHandheldsRead) {
    // A round trip also passes when the encoder and the parser share a mistake, so here the
    // encoder's bytes are compared with fixed ones.
    struct Case {
        const char* name;
        DlpRequest request;
        Bytes bytes;
    };
    // Each row starts with the function, the argument count, the argument's id and its length.
    // OpenDB is 17 01 20 05: five bytes, the card 0, the mode 0xc0 and "Ab" with its closing zero.
    // The id can choose the shape: ReadRecord by index uses 0x21 with 8 bytes, by id 0x20 with 10,
    // since a record id takes four bytes and an index two. Numbers go high byte first, and a zero
    // byte after the handle keeps what follows on an even offset.
    const std::vector<Case> cases = {
        {"OpenDB",
         dlp_request(DlpOpenDbRequest{0, kDlpOpenReadWrite, "Ab"}),
         {0x17, 0x01, 0x20, 0x05, 0x00, 0xc0, 'A', 'b', 0x00}},
        {"ReadRecord by index",
         dlp_request(DlpReadRecordRequest{3, false, 0, 2, 0, 0xffff}),
         {0x20, 0x01, 0x21, 0x08, 0x03, 0x00, 0x00, 0x02, 0x00, 0x00, 0xff, 0xff}},
        {"ReadRecord by id",
         dlp_request(DlpReadRecordRequest{3, true, 0x00010203, 0, 0, 0xffff}),
         {0x20, 0x01, 0x20, 0x0a, 0x03, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0xff, 0xff}},
        {"WriteRecord",
         dlp_request(DlpWriteRecordRequest{3, 0, kDlpRecordDirty, 1, {0xaa}}),
         {0x21, 0x01, 0x20, 0x09, 0x03, 0x80, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0xaa}},
        {"DeleteRecord",
         dlp_request(DlpDeleteRecordRequest{3, false, 0x00000102}),
         {0x22, 0x01, 0x20, 0x06, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02}},
        {"EndOfSync",
         dlp_request(DlpEndOfSyncRequest{kDlpEndNormal}),
         {0x2f, 0x01, 0x20, 0x02, 0x00, 0x00}},
        {"CloseDB all", dlp_request(DlpCloseDbRequest{0, true}), {0x19, 0x01, 0x21, 0x00}},
        {"OpenConduit", dlp_request(DlpOpenConduitRequest{}), {0x2e, 0x00}},
        {"ReadDBList",
         dlp_request(DlpReadDbListRequest{kDlpDbListRam, 0, 1}),
         {0x16, 0x01, 0x20, 0x04, 0x80, 0x00, 0x00, 0x01}},
        {"ReadSysInfo",
         dlp_request(DlpReadSysInfoRequest{}),
         {0x12, 0x01, 0x20, 0x04, 0x00, 0x01, 0x00, 0x04}},
        {"WriteAppBlock",
         dlp_request(DlpWriteAppBlockRequest{3, {0xaa, 0xbb}}),
         {0x1c, 0x01, 0x20, 0x06, 0x03, 0x00, 0x00, 0x02, 0xaa, 0xbb}},
        {"WriteSortBlock removing it",
         dlp_request(DlpWriteSortBlockRequest{3, {}}),
         {0x1e, 0x01, 0x20, 0x04, 0x03, 0x00, 0x00, 0x00}},
        {"FindDB by name",
         dlp_request(DlpFindDbRequest{kDlpFindDbGetAttributes, false, 0, "Ab", 0}),
         {0x39, 0x01, 0x20, 0x05, 0x80, 0x00, 'A', 'b', 0x00}},
        {"FindDB by handle",
         dlp_request(DlpFindDbRequest{kDlpFindDbGetSize, true, 0, "", 4}),
         {0x39, 0x01, 0x21, 0x02, 0x40, 0x04}},
        {"SetSysDateTime",
         dlp_request(DlpSetSysDateTimeRequest{kNoon}),
         {0x14, 0x01, 0x20, 0x08, 0x07, 0xea, 12, 18, 12, 30, 5, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        // Fatal, unlike the comparison after it: without an encoding there are no bytes to
        // compare.
        ASSERT_TRUE(dlp_encode_request(c.request, bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(DlpRequests, FieldsThatRunPastTheirArgumentFail) {
    struct Case {
        const char* name;
        // A function rather than the fields, because the cases parse into different types. They
        // build the DlpRequest or DlpResponse directly, so the byte codec has no part in the
        // failure.
        std::function<Status()> parse;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"OpenDB name without its end",
         [] {
             // The card and the mode are there, but the name "A" has no closing zero before the
             // argument ends.
             DlpOpenDbRequest out;
             return dlp_parse(DlpRequest{DlpFunction::open_db, {{0x20, {0, 0x80, 'A'}}}}, out);
         },
         "decode DLP request: function 0x17: argument 0x20 ends before its fields do"},
        {"another request",
         [] {
             // The arguments are not looked at: a close_db request, 0x19, must not be read as an
             // open_db one.
             DlpOpenDbRequest out;
             return dlp_parse(DlpRequest{DlpFunction::close_db, {}}, out);
         },
         "decode DLP request: function 0x17: the request is 0x19"},
        {"ReadOpenDBInfo without its argument",
         [] {
             // The response has no arguments at all, which gets a message of its own, apart from
             // an argument that is too short.
             DlpOpenDbInfo out;
             return dlp_parse(DlpResponse{DlpFunction::read_open_db_info, 0, {}}, out);
         },
         "decode DLP response: function 0x2b: argument 0x20 is missing"},
        {"record id list longer than its argument",
         [] {
             // The count says 65535 ids, which would take 262140 bytes, but only two bytes follow
             // it.
             DlpRecordIdList out;
             return dlp_parse(
                 DlpResponse{DlpFunction::read_record_id_list, 0, {{0x20, {0xff, 0xff, 0, 0}}}},
                 out);
         },
         "decode DLP response: function 0x31: argument 0x20 ends before its fields do"},
        {"database entry larger than the list",
         [] {
             // One entry is announced, and its size byte says 200, far more than the list still
             // holds.
             DlpDbList out;
             return dlp_parse(
                 DlpResponse{DlpFunction::read_db_list, 0, {{0x20, {0, 0, 0, 1, 200, 0}}}}, out);
         },
         "decode DLP response: function 0x16: argument 0x20 ends before its fields do"},
        {"database entry too small for its fields",
         [] {
             // This entry's size of 3 does fit in the list, but three bytes cannot hold its fixed
             // fields. The message differs from the case before, where the list itself ran out.
             DlpDbList out;
             return dlp_parse(
                 DlpResponse{DlpFunction::read_db_list, 0, {{0x20, {0, 0, 0, 1, 3, 0, 0}}}}, out);
         },
         "decode DLP response: function 0x16: a database entry does not hold its fields"},
        {"record header cut",
         [] {
             // Three bytes end inside the record id, which takes four.
             DlpRecord out;
             return dlp_parse(DlpResponse{DlpFunction::read_record, 0, {{0x20, {0, 0, 1}}}}, out);
         },
         "decode DLP response: function 0x20: argument 0x20 ends before its fields do"},
        {"app block shorter than its size says",
         [] {
             // Handle 3, a zero byte and a size of 4, followed by one byte of data. The size must
             // be checked against the argument, not believed.
             DlpWriteAppBlockRequest out;
             return dlp_parse(
                 DlpRequest{DlpFunction::write_app_block, {{0x20, {3, 0, 0, 4, 0xaa}}}}, out);
         },
         "decode DLP request: function 0x1c: argument 0x20 ends before its fields do"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status failed = c.parse();
        // The typed parsers report the same error number as the byte codec, so a caller can treat
        // both kinds of damage alike; the message names the function and, for most of these cases,
        // the argument.
        EXPECT_EQ(failed.error(), EPROTO);
        EXPECT_EQ(failed.message(), c.message);
    }
}

}  // namespace
}  // namespace talvo
