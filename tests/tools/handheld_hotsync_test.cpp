// talvo-handheld hotsync, run as a process against a minimal desktop in the test (a
// DesktopLink on a loopback listener or a pseudo-terminal): a sync the desktop ends normally
// over NetSync, the serial stack over TCP and a tty; a desktop that ends with a failure
// status; the fault switches (the link dropped, a handheld that falls silent, a damaged
// answer) as the desktop sees them; init --user; and the usage errors.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/big_endian.h"
#include "common/test_support.h"
#include "handheld/palm_database.h"
#include "link/dlp_requests.h"
#include "link/hotsync_link.h"
#include "tools/common/host_port.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;
namespace fs = std::filesystem;

// How long the desktop's side of the link waits, unless a test passes its own limit as the silent
// handheld's does.
constexpr int kDesktopTimeoutMs = 5000;

// Runs the tool to its end and returns only then, so a desktop it is to talk to must already be
// listening in a thread of its own. The settings in env are added to those that keep a
// configuration on the machine out of the test.
ToolResult handheld(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    env.insert(env.end(), testing_support::kNoConfigurationEnv.begin(),
               testing_support::kNoConfigurationEnv.end());
    return run_tool(TALVO_HANDHELD_CLI, args, env, 60);
}

// What the desktop's script saw.
struct DesktopRun {
    // A failed status here means the script did not run, so the other members still hold their
    // defaults; the tests check this one first.
    Status opened;
    std::vector<std::string> failures;  // the calls that failed on the link, with why
    // Filled only when ReadUserInfo was answered without an error. An empty name therefore shows
    // that the answer never arrived.
    DlpUserInfo user;
    long long silent_ms = -1;  // how long the call that got no answer waited
};

using Script = std::function<void(DesktopLink&, DesktopRun&)>;

// A desktop listening on 127.0.0.1 (a free port), running its script on the first
// connection in a thread of its own.
class LoopbackDesktop {
  public:
    // Binds and listens before the thread starts, so where() is valid and a connection is queued
    // by the kernel as soon as the constructor returns, even if the thread has not reached accept
    // yet. The checks are EXPECT because a gtest ASSERT returns from its function with a
    // value-less return, which a constructor does not allow.
    LoopbackDesktop(LinkTransport transport, Script script, int timeout_ms = kDesktopTimeoutMs) {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener_.get(), 1), 0);
        // The address was bound with port 0, which lets the kernel pick a free port. Asking for
        // the name of the socket is how that port is learned; it comes in network byte order.
        EXPECT_EQ(::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
        // The script is copied into the thread, since the constructor's parameter is gone by the
        // time it runs. The object itself is captured by pointer and so must outlive the thread,
        // which the join in wait() ensures.
        thread_ = std::thread([this, transport, script, timeout_ms] {
            // The wait for a connection is bounded at 20 seconds. A tool that exits before it
            // connects would otherwise leave accept blocking, and the join in wait() would hang
            // the whole test program.
            pollfd p{listener_.get(), POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1) {
                run_.opened = Status::with_reason("accept", "", "nobody connected", ETIMEDOUT);
                return;
            }
            UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            serve(std::move(fd), transport, script, timeout_ms);
        });
    }
    // Joins even when a failed ASSERT leaves the test before its own wait(): destroying a
    // std::thread that is still joinable ends the process.
    ~LoopbackDesktop() { wait(); }

    std::string where() const { return "127.0.0.1:" + std::to_string(port_); }
    // Joins the thread once and can be called again, as the test and then the destructor do. The
    // join is also what makes run_ fit to read without a lock, so tests look at the result through
    // this call alone. The reference lasts as long as the desktop.
    const DesktopRun& wait() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return run_;
    }

  protected:
    // For a desktop that has no listener: it opens its own descriptor and starts thread_ itself,
    // and where() means nothing for it.
    LoopbackDesktop() = default;

    // Runs on the desktop's thread. The link is a local, so it is destroyed as soon as the script
    // returns; a handheld that still waits on the other side learns of the end from that. If the
    // link does not open, only the reason is kept.
    void serve(UniqueFd fd, LinkTransport transport, const Script& script, int timeout_ms) {
        LinkOptions options;
        options.timeout_ms = timeout_ms;
        std::unique_ptr<DesktopLink> link;
        run_.opened = DesktopLink::open(std::move(fd), "handheld", transport, options, link);
        if (run_.opened) {
            script(*link, run_);
        }
    }

    // Left empty by PtyDesktop, which gets its descriptor from openpty instead.
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    // Written by the desktop's thread and read after the join. It is declared after thread_ and so
    // destroyed before it, which is harmless only because the destructor's body has joined by
    // then.
    DesktopRun run_;
};

// A desktop on the master side of a pseudo-terminal; the handheld opens the slave's name.
class PtyDesktop : public LoopbackDesktop {
  public:
    // The slave's name is copied before the thread starts, as ttyname returns a buffer that later
    // calls may overwrite. The master goes to the thread as a plain number and gets its owner
    // there, because std::function and the lambda's copies could not hold a move-only UniqueFd.
    explicit PtyDesktop(Script script) {
        int master = -1, slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        slave_.reset(slave);
        tty_ = ::ttyname(slave);
        thread_ = std::thread([this, master, script] {
            serve(UniqueFd(master), LinkTransport::serial, script, kDesktopTimeoutMs);
        });
    }
    // The join has to happen here and not be left to the base class: slave_ and tty_ are destroyed
    // before the base destructor runs, and the thread would then be using a terminal whose slave
    // had been closed under it.
    ~PtyDesktop() { wait(); }
    const std::string& tty() const { return tty_; }

  private:
    // On Linux, reading the master fails with EIO while no slave descriptor is open, which would
    // be the case until the tool opens the tty. The price is that the tool's exit is not seen as a
    // hang-up either; a call still waiting then has to run into the timeout.
    UniqueFd slave_;  // held open so the master never sees the line hang up before
    std::string tty_;
};

// Calls and returns the handheld's error; a failure of the link is noted in run, and a
// broken link is called no more, as a desktop gives it up.
template <typename Request>
std::uint16_t call(DesktopLink& link, DesktopRun& run, const Request& fields,
                   DlpResponse* out = nullptr) {
    // 0xffff stands for a failure of the link, apart from the handheld's own error codes, where 0
    // is success. Calls skipped here add nothing to failures, so the first entry stays the one
    // that tells what broke the link.
    if (link.broken()) {
        return 0xffff;
    }
    DlpResponse response;
    Status done = link.call(dlp_request(fields), response);
    if (!done) {
        run.failures.push_back(done.message());
        return 0xffff;
    }
    // Filled whenever an answer came, even one that carries an error. After a link failure the
    // caller's response keeps its old content, so the return value must be checked before parsing
    // it.
    if (out != nullptr) {
        *out = response;
    }
    return response.error;
}

// A sync as a desktop makes one: system and user information, the patients' database read
// and written, a log entry, and the end with status.
Script standard_sync(std::uint16_t status) {
    // The order of the calls is part of the tests, because the fault switches count requests from
    // 1: system information is 1, user information 2, the conduit 3, opening the database 4, the
    // write 5, the close 6, the log entry 7 and the end 8. A call added in the middle would move
    // the faults to other requests. The status is captured by value, as the script runs after this
    // function has returned.
    return [status](DesktopLink& link, DesktopRun& run) {
        call(link, run, DlpReadSysInfoRequest{});
        DlpResponse response;
        if (call(link, run, DlpReadUserInfoRequest{}, &response) == 0) {
            (void)dlp_parse(response, run.user);
        }
        call(link, run, DlpOpenConduitRequest{});
        // Stays 0 if the open fails. The script goes on regardless, and the tests notice the
        // failure by the missing record or by the entries in failures.
        std::uint8_t handle = 0;
        if (call(link, run, DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"}, &response) ==
            0) {
            DlpDbHandle h;
            (void)dlp_parse(response, h);
            handle = h.handle;
        }
        // Each sync that gets past the close adds one record to the file, which is why the tests
        // can count records to tell how many syncs took effect.
        call(link, run, DlpWriteRecordRequest{handle, 0, kDlpRecordDirty, 0, {'a', 'b'}});
        call(link, run, DlpCloseDbRequest{handle, false});
        call(link, run, DlpAddSyncLogEntryRequest{"OK Voskari"});
        call(link, run, DlpEndOfSyncRequest{status});
    };
}

// Each test gets a folder of its own with an empty patients' database, so records() starts at 0.
// The folder is made by hand and not with init: it has no card.ini, and hence no user name, until
// a test runs init.
class HandheldHotSync : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(hh());
        PalmDatabase db;
        db.name = "MD-pat0-Vsk1";
        db.type = four_char_code("Pat0");
        db.creator = four_char_code("Vsk1");
        ASSERT_TRUE(write_palm_database(hh() + "/MD-pat0-Vsk1.pdb", db));
    }
    std::string hh() const { return dir_.file("hh"); }
    // Reads the file from the disk anew on each call, so it sees what the tool's process really
    // wrote. A function that returns a value cannot use ASSERT, hence EXPECT.
    std::size_t records() const {
        PalmDatabase db;
        EXPECT_TRUE(read_palm_database(hh() + "/MD-pat0-Vsk1.pdb", db));
        return db.records.size();
    }
    TempDir dir_;
};

// The whole path: the name given to init comes back through ReadUserInfo, and the log entry sent
// by the desktop shows up both on the tool's output and in HotSync.log.
TEST_F(HandheldHotSync, ASyncTheDesktopEndsNormallyOverNetSync) {
    ASSERT_EQ(handheld({"init", hh(), "--user", "Dr. Ahola"}).status, 0);
    LoopbackDesktop desktop(LinkTransport::netsync, standard_sync(kDlpEndNormal));
    ToolResult result = handheld({"hotsync", hh(), "--net", desktop.where(), "--timeout", "10"});
    const DesktopRun& run = desktop.wait();
    ASSERT_TRUE(run.opened) << run.opened.message();
    // The front() of an empty vector is not evaluated here: gtest runs the streamed message only
    // when the check has failed, and then there is an entry.
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    EXPECT_EQ(run.user.user_name, "Dr. Ahola");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "log: OK Voskari\nHotSync with " + desktop.where() + " complete\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(records(), 1u);
    EXPECT_NE(read_file(hh() + "/HotSync.log").find(" OK Voskari\n"), std::string::npos);
}

// Two syncs of the same folder, one on each kind of serial line. Both add a record to the same
// database, hence the 2 at the end. The blocks finish the first desktop before the second starts.
TEST_F(HandheldHotSync, ASyncOverTheSerialStackOnTcpAndOnATty) {
    {
        LoopbackDesktop desktop(LinkTransport::serial_socket, standard_sync(kDlpEndNormal));
        ToolResult result = handheld({"hotsync", hh(), "--serial-net", desktop.where()});
        const DesktopRun& run = desktop.wait();
        ASSERT_TRUE(run.opened) << run.opened.message();
        EXPECT_EQ(run.user.user_name, "hh");  // no name given: the folder's
        EXPECT_EQ(result.status, 0) << result.err;
    }
    {
        // The tool opens the slave by its name as it would a real serial port, while the desktop's
        // thread talks on the master.
        PtyDesktop desktop(standard_sync(kDlpEndNormal));
        ToolResult result =
            handheld({"hotsync", hh(), "--serial", desktop.tty(), "--speed", "57600"});
        const DesktopRun& run = desktop.wait();
        ASSERT_TRUE(run.opened) << run.opened.message();
        EXPECT_TRUE(run.failures.empty()) << run.failures.front();
        EXPECT_EQ(result.status, 0) << result.err;
    }
    EXPECT_EQ(records(), 2u);
}

// The failure status comes in the last request, after the database was written and closed. The
// tool must report it in its exit status, yet the record stays.
TEST_F(HandheldHotSync, ADesktopThatEndsWithAFailureStatusFailsTheSync) {
    LoopbackDesktop desktop(LinkTransport::netsync, standard_sync(kDlpEndOther));
    ToolResult result = handheld({"hotsync", hh(), "--net", desktop.where()});
    desktop.wait();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "talvo-handheld: the desktop ended the sync with failure status 3\n");
    EXPECT_EQ(records(), 1u);  // what was closed stays written
}

TEST_F(HandheldHotSync, TheLinkDroppedAtARequest) {
    // The file's bytes are kept and not just its record count, so a rewrite with the same records
    // would be noticed too.
    const std::string before = read_file(hh() + "/MD-pat0-Vsk1.pdb");
    LoopbackDesktop desktop(LinkTransport::netsync, standard_sync(kDlpEndNormal));
    // Request 5 is the write: the database open for writing is never written.
    ToolResult result = handheld({"hotsync", hh(), "--net", desktop.where()},
                                 {"TALVO_HANDHELD_DROP_AT=5"});
    const DesktopRun& run = desktop.wait();
    ASSERT_TRUE(run.opened) << run.opened.message();
    // The write is the first call to fail. The four calls before it were answered, and the ones
    // after it are not sent once the link counts as broken.
    ASSERT_FALSE(run.failures.empty());
    EXPECT_NE(run.failures.front().find("closed"), std::string::npos) << run.failures.front();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "talvo-handheld: dropped the link to " + desktop.where() +
                              " on request 5 (TALVO_HANDHELD_DROP_AT)\n");
    EXPECT_EQ(read_file(hh() + "/MD-pat0-Vsk1.pdb"), before);
}

// The desktop's script makes three requests, and the third, the delete, gets no answer. While the
// tool is still holding the folder, the script starts a second handheld process to show that the
// folder is locked against it.
TEST_F(HandheldHotSync, AHandheldThatFallsSilentIsNoticedWithinTheDesktopsTimeout) {
    const std::string before = read_file(hh() + "/MD-pat0-Vsk1.pdb");
    const std::string dir = hh();
    // Declared before the desktop on purpose. The desktop's thread writes to it by reference, and
    // locals are destroyed in reverse order, so the desktop joins its thread before this goes
    // away, even when an ASSERT leaves the test early.
    ToolResult chart;
    LoopbackDesktop desktop(
        LinkTransport::netsync,
        [&dir, &chart](DesktopLink& link, DesktopRun& run) {
            call(link, run, DlpReadSysInfoRequest{});
            call(link, run, DlpOpenDbRequest{0, kDlpOpenReadWrite, "MD-pat0-Vsk1"});
            // Only the call that gets no answer is timed; the two before it are not part of the
            // wait.
            const auto start = std::chrono::steady_clock::now();
            call(link, run, DlpDeleteRecordRequest{1, true, 0});
            run.silent_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            // The silent handheld is still in its sync: nothing else may work on it.
            chart = handheld({"chart", dir, std::string(TALVO_FIXTURES_DIR) + "/er_template.txt",
                              std::string(TALVO_FIXTURES_DIR) +
                                  "/charts/er_history_male_years.chart"});
        },
        500);
    // Returns only after the script has finished and its link is gone, because the silent tool
    // stays until the desktop closes the link.
    ToolResult result = handheld({"hotsync", hh(), "--net", desktop.where()},
                                 {"TALVO_HANDHELD_SILENT_AT=3"});
    const DesktopRun& run = desktop.wait();
    ASSERT_TRUE(run.opened) << run.opened.message();
    ASSERT_EQ(run.failures.size(), 1u);
    EXPECT_NE(run.failures[0].find("fell silent"), std::string::npos) << run.failures[0];
    // The desktop was given 500 ms. The lower bound leaves some slack for timing, and the upper
    // one lies below the default of 5000 ms, so a link that ignored the given timeout would fail
    // here.
    EXPECT_GE(run.silent_ms, 400);
    EXPECT_LT(run.silent_ms, 3000);
    // The desktop's thread wrote this result; it is read here after wait() has joined that thread.
    EXPECT_EQ(chart.status, 1);
    EXPECT_NE(chart.err.find("the handheld " + dir + " is being synced"), std::string::npos)
        << chart.err;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "talvo-handheld: stopped answering at request 3 (TALVO_HANDHELD_SILENT_AT); the "
              "desktop closed the link\n");
    EXPECT_EQ(read_file(hh() + "/MD-pat0-Vsk1.pdb"), before);
}

// The damage hits the answer to ReadUserInfo, well before the write. Neither transport may let a
// record through, so the count after both rounds is still 0.
TEST_F(HandheldHotSync, ADamagedAnswerEndsTheLinkOnBothSides) {
    for (LinkTransport transport : {LinkTransport::netsync, LinkTransport::serial_socket}) {
        SCOPED_TRACE(link_transport_name(transport));
        LoopbackDesktop desktop(transport, standard_sync(kDlpEndNormal));
        ToolResult result = handheld(
            {"hotsync", hh(), transport == LinkTransport::netsync ? "--net" : "--serial-net",
             desktop.where()},
            {"TALVO_HANDHELD_DAMAGE_AT=2"});
        const DesktopRun& run = desktop.wait();
        ASSERT_TRUE(run.opened) << run.opened.message();
        ASSERT_FALSE(run.failures.empty());
        EXPECT_EQ(run.user.user_name, "");  // the second request, ReadUserInfo, never came back
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("answered request 2 with a damaged frame "
                                  "(TALVO_HANDHELD_DAMAGE_AT)\n"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_EQ(records(), 0u);
}

// Without --free the free RAM is the RAM size less the size of the database files, so the expected
// number is worked out from the one file in the folder. The user's name goes in, is stored and is
// shown as UTF-8.
TEST_F(HandheldHotSync, InitKeepsTheUserBesideTheCard) {
    ToolResult made = handheld({"init", hh(), "--ram", "8388608", "--user", "Dr. M\xc3\xbcller"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, hh() + ": RAM 8388608 bytes, free RAM " +
                            std::to_string(8388608 - fs::file_size(hh() + "/MD-pat0-Vsk1.pdb")) +
                            " bytes (what the databases leave)\n" + hh() +
                            ": user Dr. M\xc3\xbcller\n");
    const std::string card = read_file(hh() + "/card.ini");
    EXPECT_EQ(card.find("[Card]\nRamSize=8388608\n"), 0u) << card;
    EXPECT_NE(card.find("[User]\nUserName=Dr. M\xc3\xbcller\n"), std::string::npos) << card;
    // A later init keeps the user; another name replaces it.
    made = handheld({"init", hh(), "--free", "1000"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find(": user Dr. M\xc3\xbcller\n"), std::string::npos) << made.out;
    made = handheld({"init", hh(), "--user", "Nurse"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(read_file(hh() + "/card.ini").find("UserName=Nurse\n"), std::string::npos);

    // Refused are an empty name, one a single character over the limit of 40, one with a snowman,
    // which Windows-1252 lacks although it has the euro sign before it, and one that starts with a
    // space.
    for (const std::string& bad : {std::string(""), std::string(41, 'a'),
                                   std::string("\xe2\x82\xac\xe2\x98\x83"), std::string(" x")}) {
        ToolResult refused = handheld({"init", hh(), "--user", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.err.find("--user takes a name of 1 to 40 characters"), std::string::npos)
            << refused.err;
    }
}

// The exit status tells two kinds of failure apart: 2 for arguments or fault switches that are
// refused, 1 for a sync that was asked for properly but could not be made.
TEST_F(HandheldHotSync, UsageErrorsAndAMissingDesktop) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string message;
    };
    const std::string dir = hh();
    const std::vector<Case> cases = {
        {{"hotsync", dir}, {}, "expected one of --net, --serial and --serial-net"},
        {{"hotsync", dir, "--net", "a", "--serial", "/dev/null"},
         {},
         "expected one of --net, --serial and --serial-net"},
        {{"hotsync", "--net", "a"}, {}, "expected one DIR"},
        {{"hotsync", dir, "--net", "127.0.0.1:0"}, {}, "the port is not a number from 1 to 65535: 0"},
        {{"hotsync", dir, "--net", "[::1"},
         {},
         "an IPv6 address in brackets needs its closing bracket: [::1"},
        {{"hotsync", dir, "--net", ":14238"}, {}, "no host in :14238"},
        {{"hotsync", dir, "--net", "a", "--timeout", "0"},
         {},
         "--timeout takes whole seconds from 1 to 86400: 0"},
        {{"hotsync", dir, "--net", "a", "--speed", "9600"}, {}, "--speed is for --serial"},
        {{"hotsync", dir, "--serial", "/dev/null", "--speed", "12345"},
         {},
         "--speed takes 9600, 19200, 38400, 57600, 115200 or 230400: 12345"},
        {{"hotsync", dir, "--net", "a"},
         {"TALVO_HANDHELD_DROP_AT=x"},
         "TALVO_HANDHELD_DROP_AT takes a request number from 1: x"},
        {{"hotsync", dir, "--net", "a"},
         {"TALVO_HANDHELD_SILENT_AT=0"},
         "TALVO_HANDHELD_SILENT_AT takes a request number from 1: 0"},
        {{"hotsync", dir, "--net", "a"},
         {"TALVO_HANDHELD_DAMAGE_AT=-1"},
         "TALVO_HANDHELD_DAMAGE_AT takes a request number from 1: -1"},
    };
    for (const Case& c : cases) {
        ToolResult result = handheld(c.args, c.env);
        EXPECT_EQ(result.status, 2) << c.message;
        // Only the first line is compared, so text that follows the message does not matter.
        // Without a line break find gives npos, and substr then takes the whole text.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                  "talvo-handheld hotsync: " + c.message);
    }
    // Nobody listening: a port taken and let go again.
    std::uint16_t port = 0;
    {
        // Binding to port 0 gets a free port from the kernel. The socket does not listen and is
        // closed at the end of the block, so a connection to that port is refused.
        UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(::bind(s.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(::getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
    }
    ToolResult refused = handheld({"hotsync", dir, "--net", "127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "talvo-handheld: connect to 127.0.0.1:" + std::to_string(port) +
                               ": Connection refused\n");
    // The complaint is about the folder and not about the connection, although the address has a
    // port as well.
    ToolResult no_dir = handheld({"hotsync", dir_.file("none"), "--net", "127.0.0.1:1"});
    EXPECT_EQ(no_dir.status, 1);
    EXPECT_EQ(no_dir.err,
              "talvo-handheld: open the handheld " + dir_.file("none") + ": not a directory\n");

    ToolResult help = handheld({"hotsync", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("TALVO_HANDHELD_SILENT_AT=N"), std::string::npos);
}

TEST(HostPort, NamesAddressesAndPorts) {
    struct Case {
        std::string text;
        std::string host;
        std::uint16_t port;
        std::string shown;
    };
    // The second argument of the parser, 14238, is the port when the text names none. Two or more
    // colons without brackets make the whole text an IPv6 address: fe80::1:2 is a host with the
    // default port, not port 2 of fe80::1. The text shown has the port in each case and puts
    // brackets around IPv6 addresses, so it can be parsed again.
    const std::vector<Case> cases = {
        {"desktop", "desktop", 14238, "desktop:14238"},
        {"desktop.example:80", "desktop.example", 80, "desktop.example:80"},
        {"192.0.2.7", "192.0.2.7", 14238, "192.0.2.7:14238"},
        {"192.0.2.7:6416", "192.0.2.7", 6416, "192.0.2.7:6416"},
        {"::1", "::1", 14238, "[::1]:14238"},
        {"fe80::1:2", "fe80::1:2", 14238, "[fe80::1:2]:14238"},
        {"[::1]", "::1", 14238, "[::1]:14238"},
        {"[2001:db8::5]:65535", "2001:db8::5", 65535, "[2001:db8::5]:65535"},
    };
    for (const Case& c : cases) {
        tools::HostPort got;
        std::string error;
        ASSERT_TRUE(tools::parse_host_port(c.text, 14238, got, error)) << c.text << ": " << error;
        EXPECT_EQ(got.host, c.host) << c.text;
        EXPECT_EQ(got.port, c.port) << c.text;
        EXPECT_EQ(tools::host_port_text(got), c.shown);
    }
    // No host, no digits after the colon, a port that is no number, 65536 as the first value past
    // the range, and text or a bare colon after the closing bracket. A refusal must also give its
    // reason.
    for (const std::string bad : {"", ":1", "[]:1", "a:", "a:x", "a:65536", "[::1]x", "[::1]:"}) {
        tools::HostPort got;
        std::string error;
        EXPECT_FALSE(tools::parse_host_port(bad, 14238, got, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace talvo
