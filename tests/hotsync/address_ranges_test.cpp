// HotSyncAllow's address ranges: how they are written, which are refused, and which peers
// they match, IPv4 peers seen as IPv4-mapped IPv6 ones included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hotsync/address_ranges.h"

namespace talvo {
namespace {

// Turns plain text into parsed addresses and ranges, so the tables below can hold strings alone.
// Accepted lists are checked by formatting the parsed ranges back to text, refused ones by their
// message and by the size of the output list, and matching by asking in_any_range about one peer
// and one list. The two helpers check with EXPECT, so a text that does not parse marks the running
// test as failed but still returns whatever the parser left, and the remaining cases run.
IpAddress address(const std::string& text) {
    IpAddress parsed;
    EXPECT_TRUE(parse_ip_address(text, parsed)) << text;
    return parsed;
}

std::vector<AddressRange> ranges(const std::string& text) {
    std::vector<AddressRange> parsed;
    std::string error;
    EXPECT_TRUE(parse_address_ranges(text, parsed, error)) << text << ": " << error;
    return parsed;
}

TEST(AddressRanges, ListsAreReadAndShownAsWritten) {
    const std::pair<std::string, std::string> cases[] = {
        {"10.0.0.0/8", "10.0.0.0/8"},
        {"10.0.0.0/8,192.168.0.0/16", "10.0.0.0/8 192.168.0.0/16"},
        {"  10.0.0.0/8 ,\t fc00::/7 ,, ", "10.0.0.0/8 fc00::/7"},
        {"192.0.2.7", "192.0.2.7/32"},
        {"2001:db8::7", "2001:db8::7/128"},
        {"0.0.0.0/0", "0.0.0.0/0"},
        {"::/0", "::/0"},
        {"::ffff:0:0/96", "0.0.0.0/0"},
        {"::ffff:192.0.2.0/120", "192.0.2.0/24"},
        {"172.16.0.0/12", "172.16.0.0/12"},
    };
    for (const auto& [text, expected] : cases) {
        std::string shown;
        for (const AddressRange& range : ranges(text)) {
            shown += (shown.empty() ? "" : " ") + format_address_range(range);
        }
        EXPECT_EQ(shown, expected) << text;
    }
}

TEST(AddressRanges, MalformedListsAreRefusedWithWhy) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "no address range"},
        {" , ", "no address range"},
        {"10.0.0.0/33", "the prefix must be a number from 0 to 32"},
        {"fc00::/129", "the prefix must be a number from 0 to 128"},
        {"10.0.0.0/", "the prefix must be a number"},
        {"10.0.0.0/-1", "the prefix must be a number"},
        {"10.0.0.0/8x", "the prefix must be a number"},
        {"10.0.0.0/0008", "the prefix must be a number"},
        {"10.1.0.0/8", "\"10.1.0.0/8\" has bits set past its prefix of 8"},
        {"fe80::1/10", "has bits set past its prefix of 10"},
        {"10.0.0/8", "\"10.0.0/8\" is not an address range"},
        {"localhost", "is not an address range"},
        {"10.0.0.0/8;192.168.0.0/16", "the prefix must be a number"},
        {"127.0.0.0/8, 999.0.0.0/8", "\"999.0.0.0/8\" is not an address range"},
    };
    for (const auto& [text, expected] : cases) {
        // The list starts with one range so that a refusal that emptied it or added to it would
        // show in the size. The last case matters most: its first item is good, yet must not be
        // added before the second is refused.
        std::vector<AddressRange> parsed = ranges("192.0.2.0/24");
        std::string error;
        EXPECT_FALSE(parse_address_ranges(text, parsed, error)) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << text << ": " << error;
        EXPECT_EQ(parsed.size(), 1u) << text << ": the list given stays as it was";
    }
}

TEST(AddressRanges, PeersMatchTheirRangesWhicheverFamilyTheyCameBy) {
    struct Case {
        std::string peer;
        std::string ranges;
        bool allowed;
    };
    const Case cases[] = {
        {"10.1.2.3", "10.0.0.0/8", true},
        {"11.0.0.1", "10.0.0.0/8", false},
        {"::ffff:10.1.2.3", "10.0.0.0/8", true},  // an IPv4 peer on a dual-stack socket
        {"::ffff:11.1.2.3", "10.0.0.0/8", false},
        {"::a01:203", "10.0.0.0/8", false},  // IPv4-compatible is not IPv4
        {"172.31.255.255", "172.16.0.0/12", true},
        {"172.32.0.0", "172.16.0.0/12", false},
        {"172.15.255.255", "172.16.0.0/12", false},
        {"192.0.2.7", "192.0.2.7", true},
        {"192.0.2.8", "192.0.2.7", false},
        {"203.0.113.9", "0.0.0.0/0", true},
        {"2001:db8::1", "0.0.0.0/0", false},  // every IPv4 address, no IPv6 one
        {"2001:db8::1", "::/0", true},
        {"203.0.113.9", "::/0", true},
        {"fd12:3456::1", "fc00::/7", true},
        {"fe00::1", "fc00::/7", false},
        {"fe80::1234", "fe80::/10", true},
        {"febf::1", "fe80::/10", true},
        {"fec0::1", "fe80::/10", false},
        {"::1", "::1/128", true},
        {"::2", "::1/128", false},
        {"8.8.8.8", "127.0.0.0/8 10.0.0.0/8 8.8.8.0/24", true},
        {"8.8.9.8", "127.0.0.0/8 10.0.0.0/8 8.8.8.0/24", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_any_range(address(c.peer), ranges(c.ranges)), c.allowed)
            << c.peer << " in " << c.ranges;
    }
}

TEST(AddressRanges, TheDefaultAllowsLoopbackAndPrivateNetworksAlone) {
    // The default goes through the same parser as a configured list, so a default that did not
    // parse would fail here first.
    std::vector<AddressRange> allow = ranges(kDefaultHotSyncAllow);
    for (const char* peer : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1", "10.20.30.40",
                             "172.20.0.5", "192.168.1.20", "169.254.3.4", "fd00::5", "fe80::1"}) {
        EXPECT_TRUE(in_any_range(address(peer), allow)) << peer;
    }
    for (const char* peer : {"8.8.8.8", "192.0.2.7", "172.32.0.1", "192.169.0.1", "2001:db8::1",
                             "::ffff:8.8.8.8", "ff02::1", "::"}) {
        EXPECT_FALSE(in_any_range(address(peer), allow)) << peer;
    }
}

}  // namespace
}  // namespace talvo
