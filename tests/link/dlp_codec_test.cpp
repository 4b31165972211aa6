// The DLP codec: the three argument forms as bytes, requests and responses that read back as
// written, and damaged buffers that fail with what was wrong instead of reading past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "link/dlp_codec.h"

namespace talvo {
namespace {

using Bytes = std::vector<unsigned char>;

// The result gets its full size first; the inner copy returns where head ended, and tail goes in
// from there. Either part may be empty.
Bytes concat(const Bytes& head, const Bytes& tail) {
    Bytes joined(head.size() + tail.size());
    std::copy(tail.begin(), tail.end(), std::copy(head.begin(), head.end(), joined.begin()));
    return joined;
}

TEST(DlpCodec, ArgumentsTakeTheShortestFormThatHoldsThem) {
    struct Case {
        const char* name;
        std::size_t size;
        Bytes header;  // after the request's function id and argument count
    };
    // The sizes sit on both sides of each limit: 255 is the last that fits a one-byte length,
    // 65535 the last that fits two bytes. The tiny form is the id and the length. The small form
    // sets 0x80 on the id (0x20 becomes 0xa0) and adds a zero byte before its length. The long
    // form starts with 0xc0, has the id in its second byte and a four-byte length, 65536 being 00
    // 01 00 00.
    const std::vector<Case> cases = {
        {"empty tiny", 0, {0x20, 0x00}},
        {"largest tiny", 255, {0x20, 0xff}},
        {"smallest small", 256, {0xa0, 0x00, 0x01, 0x00}},
        {"largest small", 65535, {0xa0, 0x00, 0xff, 0xff}},
        {"long", 65536, {0xc0, 0x20, 0x00, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DlpRequest request{DlpFunction::write_record, {{kDlpFirstArgument, Bytes(c.size, 0x33)}}};
        Bytes bytes;
        ASSERT_TRUE(dlp_encode_request(request, bytes));
        // Only the start is compared byte by byte: function 0x21, one argument, then the
        // argument's header.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2 + static_cast<long>(c.header.size())),
                  concat({0x21, 0x01}, c.header));
        // The total shows that no padding was added: for 256 bytes it is 2 + 4 + 256 = 262.
        EXPECT_EQ(bytes.size(), 2 + c.header.size() + c.size);
        DlpRequest back;
        ASSERT_TRUE(dlp_decode_request(bytes, back));
        EXPECT_EQ(back, request);
    }
}

TEST(DlpCodec, ResponsesCarryTheFlaggedFunctionAndTheErrorCode) {
    // The second argument is empty on purpose: it must still be counted and written with its
    // header.
    DlpResponse response{DlpFunction::open_db,
                         static_cast<std::uint16_t>(DlpError::not_found),
                         {{kDlpFirstArgument, {0x05}}, {kDlpSecondArgument, {}}}};
    Bytes bytes;
    ASSERT_TRUE(dlp_encode_response(response, bytes));
    // 0x97 is open_db's 0x17 with 0x80 set, followed by two arguments and the error 5 in two
    // bytes. Then come 20 01 05 for the first argument and 21 00 for the empty second.
    EXPECT_EQ(bytes, (Bytes{0x97, 0x02, 0x00, 0x05, 0x20, 0x01, 0x05, 0x21, 0x00}));
    DlpResponse back;
    // The decoder is told which request was made, since it checks that the response answers that
    // one.
    ASSERT_TRUE(dlp_decode_response(bytes, DlpFunction::open_db, back));
    EXPECT_EQ(back, response);
    EXPECT_STREQ(dlp_error_name(back.error), "dlpErrNotFound");
}

TEST(DlpCodec, ErrorCodesHaveTheHandheldsNumbers) {
    const std::vector<std::pair<DlpError, const char*>> table = {
        {DlpError::none, "dlpErrNone"},
        {DlpError::system, "dlpErrSystem"},
        {DlpError::memory, "dlpErrMemory"},
        {DlpError::param, "dlpErrParam"},
        {DlpError::not_found, "dlpErrNotFound"},
        {DlpError::none_open, "dlpErrNoneOpen"},
        {DlpError::already_open, "dlpErrAlreadyOpen"},
        {DlpError::too_many_open, "dlpErrTooManyOpen"},
        {DlpError::exists, "dlpErrExists"},
        {DlpError::open, "dlpErrOpen"},
        {DlpError::deleted, "dlpErrDeleted"},
        {DlpError::busy, "dlpErrBusy"},
        {DlpError::not_supported, "dlpErrNotSupported"},
        {DlpError::read_only, "dlpErrReadOnly"},
        {DlpError::space, "dlpErrSpace"},
        {DlpError::limit, "dlpErrLimit"},
        {DlpError::sync, "dlpErrSync"},
        {DlpError::wrapper, "dlpErrWrapper"},
        {DlpError::argument, "dlpErrArgument"},
        {DlpError::size, "dlpErrSize"},
    };
    // This ties names to enumerators but not to numbers, which the checks after the loop pin down.
    for (const auto& [code, name] : table) {
        EXPECT_STREQ(dlp_error_name(static_cast<std::uint16_t>(code)), name);
    }
    // The numbers themselves, as the handheld sends them.
    EXPECT_EQ(static_cast<int>(DlpError::not_supported), 0x0d);
    // not_supported and read_only are neighbours in the table but two apart in number, so an enum
    // counted straight through would fail here.
    EXPECT_EQ(static_cast<int>(DlpError::read_only), 0x0f);
    EXPECT_EQ(static_cast<int>(DlpError::size), 0x15);
    // A code outside the table still gets a name, so a caller can print whatever the handheld
    // sent.
    EXPECT_STREQ(dlp_error_name(0x4000), "dlpErrUnknown");
}

TEST(DlpCodec, DamagedBuffersFailWithWhatWasWrong) {
    struct Case {
        const char* name;
        // Chooses the decoder: true for dlp_decode_response, false for dlp_decode_request.
        bool response;
        Bytes bytes;
        std::string message;
    };
    // The messages count arguments from 1 and give the bytes left after the argument's header. In
    // "missing argument" two are announced, but the first, 20 00, uses up the buffer. In "cut
    // small header" three of the four header bytes are there. The long case claims 4294967295
    // bytes, a length that would wrap if it were added to a position in 32 bits.
    const std::vector<Case> cases = {
        {"empty request",
         false,
         {},
         "decode DLP request: a request of 0 bytes is shorter than its header"},
        {"request flagged as a response",
         false,
         {0x97, 0x00},
         "decode DLP request: function 0x97 is a response's, not a request's"},
        {"missing argument",
         false,
         {0x17, 0x02, 0x20, 0x00},
         "decode DLP request: argument 2 of 2 is missing (0 bytes left)"},
        {"tiny argument past the end",
         false,
         {0x17, 0x01, 0x20, 0x05, 0x00},
         "decode DLP request: argument 1 of 1 of 5 bytes runs past the end (1 bytes left)"},
        {"small argument past the end",
         false,
         {0x17, 0x01, 0xa0, 0x00, 0xff, 0xff, 0x00},
         "decode DLP request: argument 1 of 1 of 65535 bytes runs past the end (1 bytes left)"},
        {"long argument past the end",
         false,
         {0x17, 0x01, 0xc0, 0x20, 0xff, 0xff, 0xff, 0xff},
         "decode DLP request: argument 1 of 1 of 4294967295 bytes runs past the end (0 bytes "
         "left)"},
        {"cut small header",
         false,
         {0x17, 0x01, 0xa0, 0x00, 0x01},
         "decode DLP request: argument 1 of 1 has a cut header"},
        {"bytes after the arguments",
         false,
         {0x2e, 0x00, 0x00},
         "decode DLP request: 1 bytes follow the last argument"},
        {"short response",
         true,
         {0x97, 0x00, 0x00},
         "decode DLP response: a response of 3 bytes is shorter than its header"},
        {"response to another request",
         true,
         {0x98, 0x00, 0x00, 0x00},
         "decode DLP response: function 0x98 does not answer request 0x17 (expected 0x97)"},
        {"request instead of a response",
         true,
         {0x17, 0x00, 0x00, 0x00},
         "decode DLP response: function 0x17 does not answer request 0x17 (expected 0x97)"},
        {"response argument past the end",
         true,
         {0x97, 0x01, 0x00, 0x00, 0x20, 0x02, 0x01},
         "decode DLP response: argument 1 of 1 of 2 bytes runs past the end (1 bytes left)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status failed;
        if (c.response) {
            DlpResponse out;
            // The response cases are read as answers to open_db, so a first byte other than 0x97
            // must be refused.
            failed = dlp_decode_response(c.bytes, DlpFunction::open_db, out);
        } else {
            DlpRequest out;
            failed = dlp_decode_request(c.bytes, out);
        }
        // The damaged buffers share one error number; only the message tells them apart.
        EXPECT_EQ(failed.error(), EPROTO);
        EXPECT_EQ(failed.message(), c.message);
    }
}

TEST(DlpCodec, RefusesWhatItCannotEncode) {
    Bytes bytes;
    // The argument count is a single byte in the header, so 255 is the most it can say and 256
    // must be refused.
    DlpRequest many{DlpFunction::read_db_list, std::vector<DlpArgument>(256)};
    EXPECT_EQ(dlp_encode_request(many, bytes).error(), EMSGSIZE);
    // The top bits of an argument's first byte tell its form, as in 0xa0 and 0xc0 above, so an id
    // of 0x40 cannot be written.
    DlpRequest bad_id{DlpFunction::read_db_list, {{0x40, {}}}};
    EXPECT_EQ(dlp_encode_request(bad_id, bytes).error(), EMSGSIZE);
}

}  // namespace
}  // namespace talvo
