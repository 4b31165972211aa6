// SLP frames: the CRC against its published check value, frames read back as written across
// line noise and back-to-back, and each kind of malformed frame refused with its own message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/slp_crc.h"
#include "link/slp_frame.h"
#include "link/slp_link.h"
#include "serial_pair.h"

namespace talvo {
namespace {

using testing::SerialPair;

// Checks the SLP layer from the checksum upwards: slp_crc16 on known bytes, encode_slp_frame's
// layout, then SlpLink reading from one end of a SerialPair what was written at the other. Good
// frames go through write_frame, while noise, damaged and truncated frames go straight to the
// stream with write_all. Those writes finish before the read begins, so one thread is enough and
// the bytes wait in the socket.
std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(SlpCrc, MatchesTheCcittCheckValueAndClosesAFrameToZero) {
    const std::vector<unsigned char> check = bytes_of("123456789");
    EXPECT_EQ(slp_crc16(check.data(), check.size()), 0x31C3);
    // Summed in two pieces, the same.
    EXPECT_EQ(slp_crc16(check.data() + 4, 5, slp_crc16(check.data(), 4)), 0x31C3);

    const std::vector<unsigned char> body = bytes_of("DLP");
    SlpAddress address;
    address.xid = 0x42;
    const std::vector<unsigned char> frame = encode_slp_frame(address, body.data(), body.size());
    ASSERT_EQ(frame.size(), kSlpHeaderSize + body.size() + kSlpCrcSize);
    const std::vector<unsigned char> header = {0xBE, 0xEF, 0xED, 0x03, 0x03,
                                               0x02, 0x00, 0x03, 0x42};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), frame.begin()));
    // The tenth header byte is the low byte of the sum of the nine before it. Here the sum is 743,
    // so the byte is 0xE7.
    EXPECT_EQ(frame[9], (0xBE + 0xEF + 0xED + 3 + 3 + 2 + 3 + 0x42) & 0xFF);
    // A CRC stored big-endian after the bytes it covers leaves a remainder of zero.
    EXPECT_EQ(slp_crc16(frame.data(), frame.size()), 0);
}

TEST(SlpLink, ReadsFramesAsWrittenAcrossNoiseAndBackToBack) {
    SerialPair pair;
    SlpLink desktop(*pair.desktop);
    SlpLink handheld(*pair.handheld);
    const std::vector<unsigned char> first = bytes_of("first body");
    // A body made of the signature's first byte, at the default size limit, must be taken by its
    // length and not searched for a new frame.
    const std::vector<unsigned char> second(kSlpDefaultBodyLimit, 0xBE);
    SlpAddress address;
    address.xid = 7;
    // The noise starts with two signature bytes and then breaks off, so the reader has to resume
    // its search. The length is given because the text holds a zero byte.
    ASSERT_TRUE(pair.handheld->write_all("\xBE\xEF\x00noise", 8, 1000));
    ASSERT_TRUE(handheld.write_frame(address, first.data(), first.size(), 1000));
    address.type = kSlpTypeLoopback;
    address.xid = 8;
    ASSERT_TRUE(handheld.write_frame(address, second.data(), second.size(), 1000));

    SlpFrame frame;
    ASSERT_TRUE(desktop.read_frame(frame, 1000));
    EXPECT_EQ(frame.body, first);
    EXPECT_EQ(frame.address.xid, 7);
    EXPECT_EQ(frame.address.type, kSlpTypePadp);
    ASSERT_TRUE(desktop.read_frame(frame, 1000));
    EXPECT_EQ(frame.body, second);
    EXPECT_EQ(frame.address.xid, 8);
    EXPECT_EQ(frame.address.type, kSlpTypeLoopback);

    // Nothing is left after the two frames, so a further read has to time out.
    Status silent = desktop.read_frame(frame, 50);
    EXPECT_EQ(silent.error(), ETIMEDOUT);
}

struct MalformedFrame {
    const char* name;
    std::vector<unsigned char> bytes;
    int error;
    const char* message;
};

std::vector<unsigned char> frame_with_body(std::size_t size) {
    std::vector<unsigned char> body(size, 0x11);
    return encode_slp_frame(SlpAddress{}, body.data(), body.size());
}

TEST(SlpLink, RefusesEachKindOfMalformedFrameWithItsMessage) {
    std::vector<unsigned char> bad_checksum = frame_with_body(4);
    // Byte 9 is the header checksum, so the header fails before the body matters.
    bad_checksum[9] ^= 0x01;
    std::vector<unsigned char> bad_crc = frame_with_body(4);
    bad_crc.back() ^= 0x01;
    std::vector<unsigned char> body_flipped = frame_with_body(4);
    // The stored CRC stays as it was and no longer fits the changed body.
    body_flipped[kSlpHeaderSize] ^= 0x80;
    // A whole frame follows the 17 bytes, but the search must give up after 16 and not reach it.
    std::vector<unsigned char> garbage(17, 0xBE);  // signature-like bytes that never complete
    std::vector<unsigned char> after_garbage = frame_with_body(1);
    garbage.insert(garbage.end(), after_garbage.begin(), after_garbage.end());

    const MalformedFrame cases[] = {
        {"bad header checksum", bad_checksum, kSlpBadFrame,
         "read desktop: bad SLP header checksum"},
        {"bad CRC", bad_crc, kSlpBadFrame, "read desktop: bad SLP CRC"},
        {"damaged body", body_flipped, kSlpBadFrame, "read desktop: bad SLP CRC"},
        {"body over the limit", frame_with_body(17), kSlpFrameTooLarge,
         "read desktop: SLP frame body of 17 bytes over the limit of 16"},
        {"garbage before the signature", garbage, kSlpNoSignature,
         "read desktop: no SLP frame signature in 16 bytes"},
    };
    for (const MalformedFrame& c : cases) {
        SCOPED_TRACE(c.name);
        SerialPair pair;
        // Both limits are 16, so the 17-byte body and the 17 garbage bytes each go over by one.
        SlpLink desktop(*pair.desktop, SlpLimits{16, 16});
        ASSERT_TRUE(pair.handheld->write_all(c.bytes.data(), c.bytes.size(), 1000));
        SlpFrame frame;
        Status read = desktop.read_frame(frame, 1000);
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(read.message(), c.message);
    }
}

TEST(SlpLink, AFrameCutShortByTheCloseIsTheLinkClosing) {
    SerialPair pair;
    SlpLink desktop(*pair.desktop);
    std::vector<unsigned char> frame = frame_with_body(8);
    // Leaving off three bytes removes the two of the CRC and the last of the body, so the stream
    // ends inside the frame.
    ASSERT_TRUE(pair.handheld->write_all(frame.data(), frame.size() - 3, 1000));
    // Closing the sender makes the read fail with ECONNRESET, distinct from the ETIMEDOUT of a
    // silent peer.
    pair.handheld.reset();
    SlpFrame got;
    EXPECT_EQ(desktop.read_frame(got, 1000).error(), ECONNRESET);
}

}  // namespace
}  // namespace talvo
