// talvo-hotsync as the service, run as a process on loopback ports the kernel chooses and
// on pseudo-terminals: peers outside HotSyncAllow refused and logged, a stop that exits 0,
// --once ending with its sync's status, a cradle's wakeup starting a sync, the sockets
// systemd passes, and what stops it from starting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "hotsync/service_process.h"
#include "platform/unique_fd.h"

namespace talvo {
namespace {

using testing_support::closed_by_peer;
using testing_support::connect_loopback;
using testing_support::run_tool;
using testing_support::ServiceProcess;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A pseudo-terminal: the handheld's end (close-on-exec, so that no process a test starts
// holds it open) and the name of the tty's end.
bool open_pseudo_terminal(UniqueFd& handheld, std::string& tty) {
    int master = -1;
    int slave = -1;
    // On failure neither output has been touched, so the caller's descriptor stays invalid and its
    // name empty.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    handheld.reset(master);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    // The name has to be asked for while the tty's end is open. ttyname returns a buffer that
    // later calls may overwrite, so it is copied into the string; the tty can be opened again by
    // that name for as long as the handheld's end is held.
    tty = ::ttyname(slave);
    ::close(slave);
    return true;
}

// A socket listening on 127.0.0.1 at a port the kernel chose.
UniqueFd loopback_listener(int& port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port stays 0, which makes bind pick a free one; getsockname below then fills in the port
    // actually given. Tests running side by side therefore do not collide.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // With a backlog, a client's connect completes before accept is called, so one thread can
    // connect first and accept afterwards.
    EXPECT_EQ(::listen(fd.get(), 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

class HotSyncService : public ::testing::Test {
  protected:
    // Two seconds in place of the default 30, so that a sync whose handheld stays silent fails
    // quickly. A test that calls settings() again writes a new text without this key and has to
    // give it again if it matters.
    HotSyncService() { settings("LinkTimeout=2\n"); }

    // voskari.ini holding the service's keys given (one per line).
    void settings(const std::string& keys) {
        write_file(install + "voskari.ini", "[VOSKARI]\n" + keys);
    }

    std::vector<std::string> env() const {
        return {"TALVO_INSTALL_DIR=" + install, "TALVO_HANDHELD=", "TALVO_ANSWERS="};
    }

    // Has to stay declared before install, whose initialiser reads its path: members are
    // initialised in order of declaration.
    TempDir dir;
    std::string install = dir.path().string() + "/";
};

TEST_F(HotSyncService, APeerOutsideHotSyncAllowIsLoggedAndClosedAndTheServiceGoesOn) {
    settings("HotSyncAllow=192.0.2.0/24, 2001:db8::/32\n");
    ServiceProcess service({"--listen", "127.0.0.1:0"}, env());
    int port = service.listening_port();
    ASSERT_GT(port, 0) << service.out << service.err;
    // The second peer shows that refusing the first did not end the service or its listening.
    for (int i = 0; i < 2; ++i) {
        UniqueFd peer(connect_loopback(port));
        ASSERT_TRUE(peer.valid());
        EXPECT_TRUE(closed_by_peer(peer.get()));
    }
    EXPECT_TRUE(service.wait_for_error("talvo-hotsync: refused 127.0.0.1:"));
    EXPECT_TRUE(service.wait_for_error(": not in HotSyncAllow\n"));
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait_exit(), 0) << service.err;
    // Counted only after the exit, when the service can write no more: one refusal for each of the
    // two peers. The waits above may be met by the first refusal alone.
    EXPECT_EQ(count_of(service.err, "not in HotSyncAllow"), 2) << service.err;
    EXPECT_EQ(service.out.find("HotSync from"), std::string::npos) << service.out;
}

TEST_F(HotSyncService, SigtermOrSigintWithNoSyncRunningEndsWithStatusZero) {
    for (int number : {SIGTERM, SIGINT}) {
        ServiceProcess service({"--listen", "127.0.0.1:0", "--serial-listen", "127.0.0.1:0"},
                               env());
        ASSERT_GT(service.listening_port("NetSync"), 0) << service.err;
        // Both listeners are waited for before signalling, so that the signal finds the service
        // fully started and not still setting up.
        ASSERT_GT(service.listening_port("emulators (serial over TCP)"), 0) << service.err;
        service.signal(number);
        EXPECT_EQ(service.wait_exit(), 0) << number << ": " << service.err;
        EXPECT_EQ(service.err, "") << number;
    }
}

TEST_F(HotSyncService, OnceEndsAfterTheFirstAdmittedPeerWithItsSyncsStatus) {
    ServiceProcess service({"--listen", "127.0.0.1:0", "--once"}, env());
    int port = service.listening_port();
    ASSERT_GT(port, 0) << service.err;
    {
        // A peer that hangs up at once: its sync cannot run.
        UniqueFd peer(connect_loopback(port));
        // The closing brace below destroys peer and so hangs up. This has to happen before
        // wait_exit, or the sync would face a peer that is connected but silent.
        ASSERT_TRUE(peer.valid());
    }
    EXPECT_EQ(service.wait_exit(), 1) << service.out << service.err;
    EXPECT_NE(service.out.find("HotSync from 127.0.0.1:"), std::string::npos) << service.out;
    // Exactly one start and one end, so --once ran a single sync, and the status 1 in the log is
    // the one the process exits with.
    EXPECT_EQ(count_of(service.out, " started\n"), 1) << service.out;
    EXPECT_EQ(count_of(service.out, " ended: status 1\n"), 1) << service.out;
    // It no longer listens.
    EXPECT_FALSE(UniqueFd(connect_loopback(port)).valid());
}

TEST_F(HotSyncService, ACradlesWakeupStartsOneSyncOnTheTty) {
    UniqueFd handheld;
    std::string tty;
    ASSERT_TRUE(open_pseudo_terminal(handheld, tty));
    ServiceProcess service({"--serial", tty, "--baud", "57600", "--once"}, env());
    ASSERT_NE(service.wait_for_line("Waiting for a handheld on " + tty + " (up to 57600 bps)"), "")
        << service.out << service.err;
    // Sent only after the service says it is waiting, so the bytes cannot come before it watches
    // the tty. Nothing follows them, so the sync that starts finds no answering handheld and ends
    // with status 1, which --once hands on.
    ASSERT_EQ(::write(handheld.get(), "\xbe\xef\xed", 3), 3);
    EXPECT_EQ(service.wait_exit(), 1) << service.out << service.err;
    EXPECT_NE(service.out.find("HotSync from " + tty + " started\n"), std::string::npos)
        << service.out;
    EXPECT_NE(service.out.find("HotSync from " + tty + " ended: status 1\n"), std::string::npos)
        << service.out;
}

TEST_F(HotSyncService, ATtyThatHangsUpIsWaitedForAndTheServiceStillStops) {
    UniqueFd handheld;
    std::string tty;
    ASSERT_TRUE(open_pseudo_terminal(handheld, tty));
    ServiceProcess service({"--serial", tty}, env());
    ASSERT_NE(service.wait_for_line("Waiting for a handheld on " + tty), "") << service.err;
    // Closing the last descriptor of this end is what hangs up the tty. It works because the
    // descriptor is close-on-exec: a copy inherited by the service would keep the line up.
    handheld.reset();  // the adapter pulled
    EXPECT_TRUE(
        service.wait_for_error("talvo-hotsync: " + tty + ": hung up; waiting for it to come back"))
        << service.err;
    // Sent once the service has said that it is waiting for the tty's return, so the stop is
    // tested in that state and not during ordinary listening.
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait_exit(), 0) << service.err;
    EXPECT_EQ(service.out.find("HotSync from"), std::string::npos) << service.out;
}

TEST_F(HotSyncService, ATtyNotThereYetIsWaitedForUntilItAppears) {
    UniqueFd handheld;
    std::string pts;
    ASSERT_TRUE(open_pseudo_terminal(handheld, pts));
    // A name that appears later, as a USB cradle's tty does when its button is pressed.
    const std::string tty = dir.file("pilot");
    ServiceProcess service({"--serial", tty, "--once"}, env());
    ASSERT_TRUE(service.wait_for_error("talvo-hotsync: open " + tty +
                                       ": No such file or directory; waiting for it"))
        << service.err;
    // Created only after the service has reported the name missing, so it has to notice the tty by
    // itself. The link leads to the pseudo-terminal, yet the messages go on using the configured
    // name.
    ASSERT_EQ(::symlink(pts.c_str(), tty.c_str()), 0);
    ASSERT_NE(service.wait_for_line("Waiting for a handheld on " + tty), "") << service.err;
    ASSERT_EQ(::write(handheld.get(), "\xbe\xef\xed", 3), 3);
    EXPECT_EQ(service.wait_exit(), 1) << service.out << service.err;
    EXPECT_NE(service.out.find("HotSync from " + tty + " started\n"), std::string::npos)
        << service.out;
}

// Each case makes a real connection, hands the accepted end to the service as systemd would, and
// tells from the output whether the peer was refused or its sync begun.
TEST_F(HotSyncService, AConnectionSystemdAcceptedIsCheckedAndSyncedInTheProcess) {
    struct Case {
        std::string allow;
        std::string expected_err;
        std::string expected_out;
    };
    const Case cases[] = {
        {"HotSyncAllow=192.0.2.0/24", "talvo-hotsync: refused 127.0.0.1:", ""},
        {"HotSyncAllow=127.0.0.1", "", "HotSync from 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        // Replaces the fixture's settings, so a link timeout is given again, here of one second.
        settings(c.allow + "\nLinkTimeout=1\n");
        int port = 0;
        UniqueFd listener = loopback_listener(port);
        UniqueFd handheld(connect_loopback(port));
        // The connection made on the line above is already in the listener's queue, so this
        // returns at once.
        UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(accepted.valid());
        ServiceProcess service({"--inetd"}, env(), accepted.get());
        // The service has its own copy by now. With this one closed, the service alone holds that
        // end of the connection.
        accepted.reset();
        handheld.reset();  // the handheld gives up at once
        // A refused peer and a failed sync both end with status 1, so only the texts checked next
        // tell the two cases apart.
        EXPECT_EQ(service.wait_exit(), 1) << c.allow << service.err;
        EXPECT_NE(service.err.find(c.expected_err), std::string::npos) << service.err;
        EXPECT_NE(service.out.find(c.expected_out), std::string::npos) << service.out;
        EXPECT_EQ(service.out.find("Listening"), std::string::npos) << service.out;
    }
}

TEST_F(HotSyncService, AListeningSocketSystemdPassedIsServedWithoutOptions) {
    settings("HotSyncAllow=10.0.0.0/8\n");
    int port = 0;
    UniqueFd listener = loopback_listener(port);
    ServiceProcess service({}, env(), listener.get());
    listener.reset();
    // The service was given no address, so reporting the very port chosen here shows that it is
    // serving the socket passed to it.
    ASSERT_EQ(service.listening_port(), port) << service.out << service.err;
    UniqueFd peer(connect_loopback(port));
    EXPECT_TRUE(closed_by_peer(peer.get()));
    EXPECT_TRUE(service.wait_for_error("talvo-hotsync: refused 127.0.0.1:"));
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait_exit(), 0) << service.err;
}

TEST_F(HotSyncService, WhatStopsItFromStartingIsToldWithStatusOne) {
    int port = 0;
    // Held open until the test ends, so that the case which listens on the same port fails in
    // bind.
    UniqueFd taken = loopback_listener(port);
    struct Case {
        std::string keys;
        std::vector<std::string> args;
        std::string expected;
    };
    // Each case has one fault: a prefix above 32, a count below 1, a timeout that is no number, a
    // regular file given as a tty, a port in use, a conduit that does not exist, or --inetd
    // without a socket.
    const Case cases[] = {
        {"HotSyncAllow=10.0.0.0/33", {"--listen", "127.0.0.1:0"}, "HotSyncAllow: \"10.0.0.0/33\""},
        {"MaxSyncs=0", {"--listen", "127.0.0.1:0"}, "MaxSyncs: \"0\" is not a number"},
        {"LinkTimeout=ten", {"--serial", "/dev/null"}, "LinkTimeout: \"ten\" is not a number"},
        {"", {"--serial", install + "voskari.ini"}, "tcgetattr " + install + "voskari.ini"},
        {"",
         {"--listen", "127.0.0.1:" + std::to_string(port)},
         "bind 127.0.0.1:" + std::to_string(port) + ": Address already in use"},
        {"", {"--listen", "127.0.0.1:0", "--conduit", dir.file("none.so")}, "no conduit: "},
        {"", {"--inetd"}, "--inetd: systemd passed no socket"},
    };
    for (const Case& c : cases) {
        settings(c.keys + "\n");
        ToolResult result = run_tool(TALVO_HOTSYNC, c.args, env(), 30);
        EXPECT_EQ(result.status, 1) << c.expected << result.out << result.err;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        // Each of these faults has to be found before the service announces that it is listening.
        EXPECT_EQ(result.out.find("Listening"), std::string::npos) << result.out;
    }
    // The install folder named here was never created, so there is no voskari.ini to read. The
    // service refuses to start instead of running on defaults.
    ToolResult unconfigured = run_tool(TALVO_HOTSYNC, {"--listen", "127.0.0.1:0"},
                                       {"TALVO_INSTALL_DIR=" + dir.file("nowhere") + "/"}, 30);
    EXPECT_EQ(unconfigured.status, 1);
    EXPECT_NE(unconfigured.err.find("no configuration: "), std::string::npos) << unconfigured.err;
}

TEST_F(HotSyncService, UsageErrorsEndWithStatusTwo) {
    // Command lines that are wrong in themselves: a port above 65535, a --baud of 1200, --once
    // with nothing to wait on, and --listen without its address. They end with 2, whereas faults
    // found while starting end with 1.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--listen", "[::1]:99999"},
                                               {"--serial", "/dev/ttyS0", "--baud", "1200"},
                                               {"--once"},
                                               {"--handheld", install, "--listen"}}) {
        ToolResult result = run_tool(TALVO_HOTSYNC, args, env(), 30);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args) << result.err;
        EXPECT_NE(result.err.find("usage: talvo-hotsync"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace talvo
