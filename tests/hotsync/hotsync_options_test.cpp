// talvo-hotsync's command line: the service's options, the endpoints they take, and the
// combinations refused as usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hotsync/hotsync_options.h"
#include "hotsync/listen_endpoint.h"

namespace talvo {
namespace {

// Feeds argument lists to the command line parser as main would, and keeps its verdict, options
// and error text together so that a test can look at each. Accepted lists are compared field by
// field, with endpoints turned into short strings; refused ones are matched by a piece of their
// message. Some lists appear on both sides: one that is refused alone passes once help or version
// is asked for.
struct Parsed {
    bool ok = false;
    HotSyncOptions options;
    std::string error;
};

// The list is taken by value because the program name goes in front and the parser gets writable
// pointers into the strings. The insertion must come before the pointers are collected, since it
// moves the strings; the pointers are good only until this function returns.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "talvo-hotsync");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // Ends argv with a null pointer, as main's argv does, without counting it: for --listen alone
    // the count is 2 and argv holds three pointers.
    argv.push_back(nullptr);
    Parsed parsed;
    parsed.ok = parse_hotsync_options(static_cast<int>(args.size()), argv.data(), parsed.options,
                                      parsed.error);
    return parsed;
}

// The endpoint as "ADDRESS PORT", "* PORT" for every address.
std::string shown(const std::optional<ListenEndpoint>& endpoint) {
    // Keeps an option that was not given apart from one given without a value, which shows as "*"
    // and the default port.
    if (!endpoint) {
        return "none";
    }
    return (endpoint->any_address ? std::string("*") : format_ip_address(endpoint->address)) + " " +
           std::to_string(endpoint->port);
}

// The fields are filled by position in the table below, so a new one must be added to each row in
// the same place.
struct ServiceCase {
    std::vector<std::string> args;
    std::string listen;         // shown()
    std::string serial_listen;  // shown()
    std::string serial;
    // The default rate is expected even in rows without a serial line, where it has no tty to
    // apply to.
    std::uint32_t baud;
    bool once;
    bool inetd;
};

TEST(HotSyncOptions, ServiceOptionsAreReadWithTheirDefaults) {
    const ServiceCase cases[] = {
        {{"--listen"}, "* 14238", "none", "", 115200, false, false},
        {{"--listen", "--once"}, "* 14238", "none", "", 115200, true, false},
        {{"--listen", "127.0.0.1:0"}, "127.0.0.1 0", "none", "", 115200, false, false},
        {{"--listen=:9000"}, "* 9000", "none", "", 115200, false, false},
        {{"--listen", "192.0.2.7"}, "192.0.2.7 14238", "none", "", 115200, false, false},
        {{"--listen", "[::1]:14300"}, "::1 14300", "none", "", 115200, false, false},
        {{"--listen=[2001:db8::5]"}, "2001:db8::5 14238", "none", "", 115200, false, false},
        {{"--serial-listen"}, "none", "* 6416", "", 115200, false, false},
        {{"--serial-listen", "127.0.0.1:7000", "--listen"},
         "* 14238",
         "127.0.0.1 7000",
         "",
         115200,
         false,
         false},
        {{"--serial", "/dev/ttyUSB0"}, "none", "none", "/dev/ttyUSB0", 115200, false, false},
        {{"--serial", "/dev/ttyS0", "--baud", "9600", "--once"},
         "none",
         "none",
         "/dev/ttyS0",
         9600,
         true,
         false},
        {{"--baud", "230400", "--serial", "/dev/ttyS1"},
         "none",
         "none",
         "/dev/ttyS1",
         230400,
         false,
         false},
        {{"--listen", "--serial", "/dev/ttyS0", "--serial-listen"},
         "* 14238",
         "* 6416",
         "/dev/ttyS0",
         115200,
         false,
         false},
        {{"--inetd"}, "none", "none", "", 115200, false, true},
        {{"--inetd", "--once", "--sync-type", "slow"}, "none", "none", "", 115200, true, true},
    };
    for (const ServiceCase& c : cases) {
        std::string args = ::testing::PrintToString(c.args);
        Parsed parsed = parse(c.args);
        // Stops the whole test at the first list refused, as the options of a failed parse are not
        // worth comparing.
        ASSERT_TRUE(parsed.ok) << args << ": " << parsed.error;
        // Holds for every row, --inetd included, although that one has neither an endpoint nor a
        // tty.
        EXPECT_TRUE(parsed.options.serves()) << args;
        EXPECT_EQ(shown(parsed.options.listen), c.listen) << args;
        EXPECT_EQ(shown(parsed.options.serial_listen), c.serial_listen) << args;
        EXPECT_EQ(parsed.options.serial, c.serial) << args;
        EXPECT_EQ(parsed.options.baud, c.baud) << args;
        EXPECT_EQ(parsed.options.once, c.once) << args;
        EXPECT_EQ(parsed.options.inetd, c.inetd) << args;
    }
    // A folder sync is no service.
    Parsed folder = parse({"--handheld", "/tmp/hh"});
    ASSERT_TRUE(folder.ok);
    EXPECT_FALSE(folder.options.serves());
}

TEST(HotSyncOptions, UsageErrorsSayWhatIsWrong) {
    // A bare ::1 is refused because its colons cannot be told from the one before a port. Repeats
    // are errors even with the same value, as with --baud 9600 twice, and a missing value gets
    // another message than an empty one. The rates come from a fixed list, so 115201 fails just
    // beside the valid 115200.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--listen", "127.0.0.1:65536"}, "the port must be a number from 0 to 65535"},
        {{"--listen", "127.0.0.1:"}, "the port must be a number"},
        {{"--listen", "127.0.0.1:80x"}, "the port must be a number"},
        {{"--listen", "::1"}, "write an IPv6 address in brackets"},
        {{"--listen", "[::1"}, "no ']'"},
        {{"--listen", "[::1]x"}, "':PORT' or nothing may follow ']'"},
        {{"--listen", "[127.0.0.1]:80"}, "only an IPv6 address stands in brackets"},
        {{"--listen", "localhost:80"}, "\"localhost\" is not a numeric IPv4 or IPv6 address"},
        {{"--listen", "300.1.1.1"}, "not a numeric"},
        {{"--listen", "--listen"}, "--listen given twice"},
        {{"--serial-listen=:1", "--serial-listen"}, "--serial-listen given twice"},
        {{"--serial", "/dev/a", "--serial", "/dev/b"}, "--serial given twice"},
        {{"--serial"}, "--serial needs a value"},
        {{"--serial", ""}, "--serial needs a tty"},
        {{"--serial", "/dev/a", "--baud", "115201"}, "--baud 115201: not one of"},
        {{"--serial", "/dev/a", "--baud", "4800"}, "not one of 9600, 19200"},
        {{"--serial", "/dev/a", "--baud", "9600", "--baud", "9600"}, "--baud given twice"},
        {{"--baud", "9600"}, "--baud needs --serial"},
        {{"--baud", "9600", "--listen"}, "--baud needs --serial"},
        {{"--once"}, "--once needs --listen, --serial, --serial-listen or --inetd"},
        {{"--once", "--handheld", "/tmp/hh"}, "--once needs"},
        {{"--handheld", "/tmp/hh", "--listen"}, "--handheld does not go with --listen"},
        {{"--configure", "--serial", "/dev/a"}, "--configure does not go with"},
        {{"--inetd", "--listen"}, "--inetd takes its socket from systemd"},
        {{"--inetd", "--serial", "/dev/a"}, "--inetd takes its socket from systemd"},
    };
    for (const auto& [args, expected] : cases) {
        Parsed parsed = parse(args);
        EXPECT_FALSE(parsed.ok) << ::testing::PrintToString(args);
        // Looks for a part of the message only, so the wording around it may change without
        // breaking the case.
        EXPECT_NE(parsed.error.find(expected), std::string::npos)
            << ::testing::PrintToString(args) << ": " << parsed.error;
    }
}

TEST(HotSyncOptions, HelpAndVersionAreAnsweredWhateverElseIsGiven) {
    // Both lists break a rule from the table above, --once without a service and --baud without
    // --serial, so they pass only if help and version override those checks.
    EXPECT_TRUE(parse({"--once", "--help"}).ok);
    EXPECT_TRUE(parse({"--baud", "9600", "--version"}).ok);
}

}  // namespace
}  // namespace talvo
