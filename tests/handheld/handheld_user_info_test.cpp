// The user information in card.ini's [User]: the folder's name without a name of its own,
// what is written read back, the card's keys and the user's kept by each other's writes, and
// values that are not numbers or dates refused with the key named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/windows1252.h"
#include "common/test_support.h"
#include "handheld/handheld_directory.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::succeeded;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

TEST(HandheldUserInfo, WithoutANameTheUserIsTheFoldersName) {
    TempDir dir;
    fs::create_directory(dir.file("Dr Ahola"));
    // Four spellings of one folder: plain, with a trailing slash, with a trailing dot, and through
    // "x/..". No folder x exists, so the last cannot be resolved on disk, and the name has to come
    // from tidying the path as text.
    for (const std::string& path : {dir.file("Dr Ahola"), dir.file("Dr Ahola/"),
                                    dir.file("Dr Ahola/."), dir.file("x/../Dr Ahola")}) {
        HandheldUser user;
        // There is no card.ini in the folder; read_user still succeeds and gives the defaults.
        ASSERT_TRUE(succeeded(HandheldDirectory(path).read_user(user))) << path;
        EXPECT_EQ(user.name, "Dr Ahola") << path;
        // The flag tells a name borrowed from the folder from one stored in card.ini.
        EXPECT_FALSE(user.named);
        EXPECT_EQ(user.user_id, 0u);
        EXPECT_EQ(user.last_sync, HandheldTime{});
    }
}

TEST(HandheldUserInfo, WhatIsWrittenIsReadBackAndTheCardIsKept) {
    TempDir dir;
    const HandheldDirectory hh(dir.path().string());
    const std::string ini = dir.file("card.ini");
    // The comment line and FreeRam are there to show that write_user leaves lines it does not own
    // as they were.
    write_file(ini, "; the card\n[Card]\nRamSize=8388608\nFreeRam=1000\n");
    HandheldUser user;
    user.name = "Dr. M\xc3\xbcller";
    user.named = true;
    user.user_id = 4242;
    user.viewer_id = 7;
    // Above 2^31, so it must be written and read as unsigned: 0xc0a80001 is 3232235521 in the
    // file.
    user.last_sync_pc = 0xc0a80001;
    user.last_sync = {2026, 12, 18, 9, 5, 0};
    ASSERT_TRUE(succeeded(hh.write_user(user)));
    // The new section follows the old text after a blank line, and the name stays UTF-8. The
    // successful sync was never set, so its time is written as an empty value, which the next read
    // must turn back into the zero time.
    EXPECT_EQ(read_file(ini),
              "; the card\n[Card]\nRamSize=8388608\nFreeRam=1000\n\n[User]\n"
              "UserName=Dr. M\xc3\xbcller\nUserId=4242\nViewerId=7\nLastSyncPc=3232235521\n"
              "LastSync=2026-12-18 09:05:00\nSuccessfulSync=\n");
    HandheldUser back;
    ASSERT_TRUE(succeeded(hh.read_user(back)));
    EXPECT_EQ(back, user);

    // The card's write keeps the user, and the user's write keeps the card.
    ASSERT_TRUE(succeeded(hh.write_card(16777216, std::nullopt)));
    ASSERT_TRUE(succeeded(hh.read_user(back)));
    EXPECT_EQ(back, user);
    HandheldCard card;
    ASSERT_TRUE(succeeded(hh.read_card(card)));
    EXPECT_EQ(card.ram_size, 16777216u);
    // Passing nullopt takes the FreeRam line away; the old 1000 does not linger beside the new
    // RamSize.
    EXPECT_EQ(read_file(ini).find("FreeRam"), std::string::npos);

    // A user not named keeps the file without a name.
    HandheldUser unnamed;
    // Here named stays false, so write_user leaves the UserName line alone instead of emptying it,
    // while UserId goes from 4242 to 1.
    unnamed.user_id = 1;
    ASSERT_TRUE(succeeded(hh.write_user(unnamed)));
    ASSERT_TRUE(succeeded(hh.read_user(back)));
    EXPECT_TRUE(back.named);  // the name written before stays
    EXPECT_EQ(back.name, user.name);
    EXPECT_EQ(back.user_id, 1u);

    // A line break in the name would split the UserName entry in two, so the write is refused with
    // EINVAL.
    user.name = "two\nlines";
    EXPECT_EQ(hh.write_user(user).error(), EINVAL);
}

TEST(HandheldUserInfo, ValuesThatAreNoNumbersOrDatesAreRefused) {
    TempDir dir;
    const HandheldDirectory hh(dir.path().string());
    const std::string ini = dir.file("card.ini");
    struct Case {
        std::string line;
        std::string reason;
    };
    // Each case holds one bad value. 4294967296 is 2^32, the first number too large for 32 bits;
    // month 13 has the right shape but is out of range.
    for (const Case& c : {Case{"UserId=-1", "UserId is not a whole number below 4 GiB: -1"},
                          Case{"LastSyncPc=4294967296",
                               "LastSyncPc is not a whole number below 4 GiB: 4294967296"},
                          Case{"LastSync=2026-13-01 00:00:00",
                               "LastSync is not a date (YYYY-MM-DD HH:MM:SS): 2026-13-01 00:00:00"},
                          Case{"SuccessfulSync=yesterday",
                               "SuccessfulSync is not a date (YYYY-MM-DD HH:MM:SS): yesterday"}}) {
        write_file(ini, "[User]\n" + c.line + "\n");
        HandheldUser user;
        Status read = hh.read_user(user);
        EXPECT_EQ(read.message(), "read " + ini + ": " + c.reason);
    }
}

TEST(HandheldUserInfo, TimesAsText) {
    HandheldTime t;
    EXPECT_EQ(handheld_time_text(t), "");
    ASSERT_TRUE(parse_handheld_time("2027-01-02 03:04:05", t));
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(t, (HandheldTime{2027, 1, 2, 3, 4, 5}));
    EXPECT_EQ(handheld_time_text(t), "2027-01-02 03:04:05");
    // In turn: no time of day, a trailing character, day 32, year zero, and hour 24.
    for (const char* bad : {"2027-01-02", "2027-01-02 03:04:05x", "2027-01-32 00:00:00",
                            "0000-01-01 00:00:00", "2027-01-02 24:00:00"}) {
        EXPECT_FALSE(parse_handheld_time(bad, t)) << bad;
    }
}

TEST(Windows1252, Utf8GoesBackToTheHandheldsBytes) {
    std::string out;
    // The u-umlaut shrinks from two bytes to 0xFC and the euro sign from three to 0x80.
    ASSERT_TRUE(utf8_to_windows1252("Dr. M\xc3\xbcller \xe2\x82\xac 5", out));
    EXPECT_EQ(out, "Dr. M\xfcller \x80 5");
    EXPECT_EQ(windows1252_to_utf8(out), "Dr. M\xc3\xbcller \xe2\x82\xac 5");
    // Every byte must survive the round trip, even those to which Windows-1252 assigns no
    // character, such as 0x81. The counter is an int because an unsigned char would never reach
    // 256.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        ASSERT_TRUE(utf8_to_windows1252(windows1252_to_utf8(one), out)) << b;
        EXPECT_EQ(out, one) << b;
    }
    EXPECT_FALSE(utf8_to_windows1252("\xe2\x98\x83", out));  // a snowman has no byte
    // 0xFF can begin no UTF-8 sequence, and the 0xC3 after it lacks its second byte.
    EXPECT_FALSE(utf8_to_windows1252("\xff", out));
    EXPECT_FALSE(utf8_to_windows1252("\xc3", out));
    EXPECT_FALSE(utf8_to_windows1252("\xc0\x80", out));  // overlong
    // Well-formed UTF-8 of four bytes, but the character has no place in Windows-1252.
    EXPECT_FALSE(utf8_to_windows1252("\xf0\x9f\x98\x80", out));
}

}  // namespace
}  // namespace talvo
