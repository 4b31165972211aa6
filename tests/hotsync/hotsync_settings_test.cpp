// The service's settings in voskari.ini: defaults, values read, and malformed values
// refused with the file, the key and what is wrong.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "hotsync/hotsync_settings.h"

namespace talvo {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// Returns the outcome together with the settings, so that a case can check either from one call.
struct Read {
    Status status;
    HotSyncSettings settings;
};

// Every call writes the same path in dir, so a case sees only its own text, and messages naming
// the file can be compared with a fixed path.
Read read_settings(const TempDir& dir, const std::string& ini_text) {
    std::string ini = dir.file("voskari.ini");
    write_file(ini, ini_text);
    Read read;
    read.status = read_hotsync_settings(ini, read.settings);
    return read;
}

// Joins the ranges with single spaces in their stored order, so one string comparison checks the
// number of ranges, their order and their values.
std::string shown(const std::vector<AddressRange>& allow) {
    std::string text;
    for (const AddressRange& range : allow) {
        text += (text.empty() ? "" : " ") + format_address_range(range);
    }
    return text;
}

TEST(HotSyncSettings, ValuesAndDefaults) {
    TempDir dir;
    const std::string kDefaults =
        "127.0.0.0/8 ::1/128 10.0.0.0/8 172.16.0.0/12 192.168.0.0/16 169.254.0.0/16 fc00::/7 "
        "fe80::/10";
    struct Case {
        std::string ini;
        std::string allow;
        int timeout;
        int max_syncs;
    };
    // Besides plain defaults, the cases show that keys under another section are ignored, that
    // section and key names match in either case, that spaces around = and CRLF line ends are
    // accepted, that the upper limits 3600 and 1024 are themselves allowed, and that 007 is read
    // as 7.
    const Case cases[] = {
        {"[VOSKARI]\n", kDefaults, 30, 32},
        {"[VOSKARI]\nHotSyncAllow=\nLinkTimeout=\nMaxSyncs=\n", kDefaults, 30, 32},
        {"[OTHER]\nHotSyncAllow=10.0.0.0/8\nMaxSyncs=2\n", kDefaults, 30, 32},
        {"[voskari]\r\nhotsyncallow = 192.0.2.0/24, 2001:db8::/32\r\nlinktimeout=5\r\n"
         "MAXSYNCS=1\r\n",
         "192.0.2.0/24 2001:db8::/32", 5, 1},
        {"[VOSKARI]\nLinkTimeout=3600\nMaxSyncs=1024\n", kDefaults, 3600, 1024},
        {"[VOSKARI]\nMaxSyncs=007\n", kDefaults, 30, 7},
    };
    for (const Case& c : cases) {
        Read read = read_settings(dir, c.ini);
        ASSERT_TRUE(read.status) << c.ini << read.status.message();
        EXPECT_EQ(shown(read.settings.allow), c.allow) << c.ini;
        EXPECT_EQ(read.settings.link_timeout_seconds, c.timeout) << c.ini;
        EXPECT_EQ(read.settings.max_syncs, c.max_syncs) << c.ini;
    }
    // No file at all: the defaults.
    HotSyncSettings settings;
    // A missing file counts as success at this level. The service run as a process is stricter:
    // with no voskari.ini it ends with "no configuration: ".
    ASSERT_TRUE(read_hotsync_settings(dir.file("none.ini"), settings));
    EXPECT_EQ(shown(settings.allow), kDefaults);
}

TEST(HotSyncSettings, MalformedValuesAreRefusedNamingTheKey) {
    TempDir dir;
    // Both limits are tried from just outside: 0 and 3601 for LinkTimeout, 0 and 1025 for
    // MaxSyncs. The twenty nines exceed the largest 64-bit value, 18446744073709551615, so they
    // must be refused and not wrap round to a number in range. Signs, units and inner spaces are
    // refused too.
    const std::pair<std::string, std::string> cases[] = {
        {"HotSyncAllow=10.0.0.0/33", "HotSyncAllow: \"10.0.0.0/33\": the prefix must be"},
        {"HotSyncAllow=every", "HotSyncAllow: \"every\" is not an address range"},
        {"HotSyncAllow=,", "HotSyncAllow: no address range"},
        {"HotSyncAllow=" + std::string(5000, '1'), "HotSyncAllow: the value is too long"},
        {"LinkTimeout=0", "LinkTimeout: \"0\" is not a number from 1 to 3600"},
        {"LinkTimeout=3601", "LinkTimeout: \"3601\" is not a number from 1 to 3600"},
        {"LinkTimeout=30s", "LinkTimeout: \"30s\" is not a number"},
        {"LinkTimeout=-5", "LinkTimeout: \"-5\" is not a number"},
        {"LinkTimeout=99999999999999999999", "LinkTimeout: \"99999999999999999999\" is not"},
        {"MaxSyncs=0", "MaxSyncs: \"0\" is not a number from 1 to 1024"},
        {"MaxSyncs=1025", "MaxSyncs: \"1025\" is not a number from 1 to 1024"},
        {"MaxSyncs=3 2", "MaxSyncs: \"3 2\" is not a number"},
        {"MaxSyncs=+4", "MaxSyncs: \"+4\" is not a number"},
    };
    for (const auto& [line, expected] : cases) {
        Read read = read_settings(dir, "[VOSKARI]\n" + line + "\n");
        EXPECT_FALSE(read.status) << line;
        // rfind with start 0 can match only at the beginning, so this requires the message to
        // start with the file's path; the key and the fault may come after it.
        EXPECT_EQ(read.status.message().rfind("read " + dir.file("voskari.ini") + ": ", 0), 0u)
            << read.status.message();
        EXPECT_NE(read.status.message().find(expected), std::string::npos)
            << line << ": " << read.status.message();
    }
}

}  // namespace
}  // namespace talvo
