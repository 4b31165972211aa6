// HotSyncs over a real link, for each transport: talvo-hotsync serving, talvo-handheld playing
// the handheld from its folder. The same sync from a folder and over a link gives the same
// records, printouts and handheld databases; a link cut at any request loses nothing; a silent
// handheld is let go within LinkTimeout; a malformed frame ends only its own connection; twenty
// handhelds sync at once into one records folder; one user name syncs once at a time.
#include <sys/socket.h>

#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hotsync/hotsync_site.h"
#include "hotsync/link_site.h"
#include "hotsync/service_process.h"
#include "link/dlp_requests.h"
#include "link/hotsync_link.h"
#include "link/slp_frame.h"

namespace talvo {
namespace {

using namespace testing_support;

// What the service calls its listener for the serial protocols over TCP.
constexpr const char* kEmulatorListener = "emulators (serial over TCP)";

// A test of HotSyncOverLink runs once for each of these values. A new value needs a case in
// transport_test_name and in both switches of LinkDesktop, and a place in the list at
// INSTANTIATE_TEST_SUITE_P.
enum class Transport { netsync, serial_net, serial_tty };

// gtest appends this to the test's name, as in ALinkCutAtAnyRequestLosesNothing/SerialTty. It
// accepts letters, digits and underscores there, and two values must not share a name.
std::string transport_test_name(const ::testing::TestParamInfo<Transport>& param) {
    switch (param.param) {
        case Transport::netsync:
            return "NetSync";
        case Transport::serial_net:
            return "SerialNet";
        case Transport::serial_tty:
            return "SerialTty";
    }
    return "Unknown";
}

// The records of a database as the handheld keeps them: ids, attributes and bytes.
std::vector<std::string> records_of(const PalmDatabase& db) {
    // Text makes a failed comparison readable: id 5, attributes 64 and the bytes AB become
    // "5/64/AB". The order of the records is kept, so two databases with the same records in
    // another order compare as different.
    std::vector<std::string> out;
    for (const PalmRecord& record : db.records) {
        out.push_back(std::to_string(record.unique_id) + "/" + std::to_string(record.attributes) +
                      "/" + std::string(record.data.begin(), record.data.end()));
    }
    return out;
}

// A database that cannot be read fails the test here, with its name. Without that check, two
// missing databases could pass as equal because both lists are empty.
std::vector<std::string> database_records(const std::string& dir, const std::string& name) {
    PalmDatabase db;
    EXPECT_TRUE(succeeded(read_palm_database(dir + "/" + name + ".pdb", db))) << name;
    return records_of(db);
}

int pat_files(const std::string& dir) {
    int n = 0;
    for (const auto& [name, content] : files_of(dir)) {
        // The length is tested first because size() - 4 is unsigned and would wrap round for a
        // shorter name. "A.pat" counts, a file called just ".pat" does not.
        n += name.size() > 4 && name.substr(name.size() - 4) == ".pat" ? 1 : 0;
    }
    return n;
}

// A desktop that serves one transport, and the handheld's options to reach it.
class LinkDesktop {
  public:
    // The service has to start between the two switches: its arguments come first, and the port
    // the handheld must dial is known only once it listens. With once set, the service ends after
    // one sync and its exit status tells how that sync went.
    LinkDesktop(HotSyncSite& site, Transport transport, bool once,
                std::vector<std::string> env = {}) {
        std::vector<std::string> args;
        switch (transport) {
            case Transport::netsync:
                // Port 0 lets the system pick a free port, so tests running side by side do not
                // collide. The port picked is asked of the service below.
                args = {"--listen", "127.0.0.1:0"};
                break;
            case Transport::serial_net:
                args = {"--serial-listen", "127.0.0.1:0"};
                break;
            case Transport::serial_tty:
                // The null modem comes before the service because the path of its desktop end is
                // one of the service's arguments.
                modem_ = std::make_unique<NullModem>();
                args = {"--serial", modem_->desktop_tty()};
                break;
        }
        if (once) {
            args.push_back("--once");
        }
        service_ = std::make_unique<ServiceProcess>(args, service_env(site, env));
        switch (transport) {
            case Transport::netsync:
                handheld_args_ = {"--net",
                                  "127.0.0.1:" + std::to_string(service_->listening_port())};
                break;
            case Transport::serial_net:
                handheld_args_ = {
                    "--serial-net",
                    "127.0.0.1:" + std::to_string(service_->listening_port(kEmulatorListener))};
                break;
            case Transport::serial_tty:
                // A tty has no port to ask for, so this line of output is the sign that the
                // service has opened its end and the handheld may begin.
                EXPECT_NE(service_->wait_for_line("Waiting for a handheld"), "");
                handheld_args_ = {"--serial", modem_->handheld_tty()};
                break;
        }
    }

    // The environment goes to the handheld's process, as TALVO_HANDHELD_DROP_AT does. What the
    // service needs is given to the constructor instead.
    ToolResult sync(const std::string& dir, const std::vector<std::string>& env = {}) {
        return handheld_hotsync(dir, handheld_args_, env);
    }
    ServiceProcess& service() { return *service_; }
    const std::vector<std::string>& handheld_args() const { return handheld_args_; }

  private:
    // Members are destroyed in reverse order, so the service goes before the null modem whose tty
    // it holds open. Keep this order. Over TCP the pointer stays null.
    std::unique_ptr<NullModem> modem_;
    std::unique_ptr<ServiceProcess> service_;
    std::vector<std::string> handheld_args_;
};

// gtest builds a new fixture for each test and transport, so none sees the files of another. The
// site is a separate base class so that a test can also make a second one as a plain object.
class HotSyncOverLink : public ::testing::TestWithParam<Transport>, public HotSyncSite {};

TEST_P(HotSyncOverLink, TheSameSyncAsFromAFolder) {
    // Two desktops alike, two handhelds alike; the template databases are removed, so the
    // sync downloads them too.
    HotSyncSite folder_site;
    // The cast gives both pointers one type, which the braced list needs to be looped over.
    for (HotSyncSite* site : {static_cast<HotSyncSite*>(this), &folder_site}) {
        site->chart_on(site->handheld, chart("ADEYEMI", "A1", 1));
        site->chart_on(site->handheld, chart("BRANDT", "B2", 2, "NOTE 0 = wheezing\n"));
        site->chart_on(site->handheld, chart("CASTILLO", "C3", 3));
        for (const char* db : {"MD-cc0-Vsk1", "MD-app0-Vsk1", "MD-fld0-Vsk1"}) {
            fs::remove(site->handheld + "/" + db + ".pdb");
        }
    }
    // Both desktops are told yes when the conduit asks whether to download the template.
    const std::string answers = "TALVO_ANSWERS=yes,yes,yes,yes";
    // The folder's sync is the reference for all that follows, so the test stops if it fails.
    ToolResult from_folder = folder_site.hotsync(folder_site.handheld, {answers});
    ASSERT_EQ(from_folder.status, 0) << from_folder.out << from_folder.err;

    LinkDesktop desktop(*this, GetParam(), true, {answers});
    ToolResult handheld_run = desktop.sync(handheld);
    EXPECT_EQ(handheld_run.status, 0) << handheld_run.out << handheld_run.err;
    // The handheld can finish before the desktop does. Waiting for the service's exit means its
    // output, records and printouts are complete when they are compared.
    EXPECT_EQ(desktop.service().wait_exit(60000), 0)
        << desktop.service().out << desktop.service().err;
    EXPECT_NE(desktop.service().out.find("HotSync of handheld done"), std::string::npos)
        << desktop.service().out;

    // files_of maps file names to contents, so this compares both: a file missing, added or
    // different by a byte fails.
    EXPECT_EQ(files_of(records), files_of(folder_site.records));
    EXPECT_EQ(files_of(printouts), files_of(folder_site.printouts));
    // Three charts give three record files. Without this count, two empty folders would also pass
    // as equal.
    EXPECT_EQ(pat_files(records), 3);
    for (const char* db : {kPatientDb, "MD-cc0-Vsk1", "MD-app0-Vsk1", "MD-fld0-Vsk1"}) {
        EXPECT_EQ(database_records(handheld, db), database_records(folder_site.handheld, db)) << db;
    }
    EXPECT_EQ(marked(patients(handheld)), 0);
    // The handheld showed the log the conduit wrote, and keeps the time of this sync as its
    // last and its last successful one; the trace names the handheld's user.
    EXPECT_NE(handheld_run.out.find("TALVO:"), std::string::npos) << handheld_run.out;
    const std::string card = read_file(handheld + "/card.ini");
    // A year and a dash must follow the equals sign: "LastSync=2024-" matches, an empty
    // "LastSync=" does not.
    EXPECT_TRUE(std::regex_search(card, std::regex("LastSync=\\d{4}-"))) << card;
    EXPECT_TRUE(std::regex_search(card, std::regex("SuccessfulSync=\\d{4}-"))) << card;
    EXPECT_NE(trace().find("HotSync of the handheld of handheld"), std::string::npos);
}

TEST_P(HotSyncOverLink, ASyncNotCompleteIsShownAsFailedOnTheHandheld) {
    // With no folder to save into, the sync fails at the desktop while the link itself works. This
    // tells a failed sync apart from a broken connection.
    ini["PatientRecordDir"] = root + "/no-such-folder/";
    write_ini();
    chart_on(handheld, chart("ADEYEMI", "A1", 1));
    LinkDesktop desktop(*this, GetParam(), true);
    ToolResult handheld_run = desktop.sync(handheld);
    // The two sides report the same failure in their own ways: the service exits with
    // kExitIncomplete, the handheld with 1.
    EXPECT_EQ(desktop.service().wait_exit(60000), kExitIncomplete) << desktop.service().out;
    EXPECT_EQ(handheld_run.status, 1) << handheld_run.out << handheld_run.err;
    EXPECT_NE((handheld_run.out + handheld_run.err).find("failure"), std::string::npos)
        << handheld_run.out << handheld_run.err;
    EXPECT_EQ(marked(patients(handheld)), 1) << "the record stays marked for the next sync";
    const std::string card = read_file(handheld + "/card.ini");
    EXPECT_TRUE(std::regex_search(card, std::regex("LastSync=\\d{4}-"))) << card;
    // One digit is enough to fail here, so a time of any form would be noticed. A failed sync sets
    // LastSync but must leave SuccessfulSync without a time.
    EXPECT_FALSE(std::regex_search(card, std::regex("SuccessfulSync=\\d"))) << card;
}

TEST_P(HotSyncOverLink, ALinkCutAtAnyRequestLosesNothing) {
    // A tty does not tell the desktop that the handheld went: it waits LinkTimeout.
    ini["LinkTimeout"] = "1";
    write_ini();
    chart_on(handheld, chart("ADEYEMI", "A1", 1));
    chart_on(handheld, chart("BRANDT", "B2", 2));
    // Each round starts from a copy of this folder with both records still marked, so the cut at
    // request 7 meets the same state as the cut at request 1.
    const std::string pristine = root + "/pristine";
    fs::copy(handheld, pristine, fs::copy_options::recursive);
    // The service runs without --once because this one process takes every cut and every retry. It
    // has to keep working after each broken link.
    LinkDesktop desktop(*this, GetParam(), false);
    int syncs = 0;
    // Each sync is over for the desktop too before the next one begins.
    auto ended = [&] {
        // The count is over the service's whole output, so each sync must be counted, cut or not.
        // Round 1 waits for 1 after its cut and 2 after its retry, and round 2 goes on with 3 and
        // 4. A sync left out would make later waits return too early.
        ++syncs;
        EXPECT_TRUE(desktop.service().wait_for_count("ended: status", syncs));
    };
    int request = 1;
    // The loop has no fixed end because the number of requests in a sync is not known beforehand.
    // It stops at the first number that the sync never reaches.
    for (;; ++request) {
        SCOPED_TRACE("cut at request " + std::to_string(request));
        const std::string hh = root + "/cut-" + std::to_string(request) + "/handheld";
        fs::create_directories(fs::path(hh).parent_path());
        fs::copy(pristine, hh, fs::copy_options::recursive);
        ToolResult cut = desktop.sync(hh, {"TALVO_HANDHELD_DROP_AT=" + std::to_string(request)});
        ended();
        if (cut.status == 0) {
            break;  // every request of a sync went through: the cuts are done
        }
        // This stops a loop that would otherwise go on for ever if each sync kept failing.
        ASSERT_LT(request, 200) << "the sync never ends: " << cut.out << cut.err;
        PalmDatabase after_cut = patients(hh);
        // The marks stay until everything went through.
        if (marked(after_cut) != 2) {
            EXPECT_EQ(marked(after_cut), 0);
            EXPECT_TRUE(all_saved(after_cut));
        }
        // The same folder syncs again without a cut, which is what a user would do after a lost
        // connection. It must finish whatever state the cut left.
        ToolResult again = desktop.sync(hh);
        ended();
        ASSERT_EQ(again.status, 0) << again.out << again.err << desktop.service().err;
        PalmDatabase after = patients(hh);
        EXPECT_EQ(marked(after), 0);
        EXPECT_TRUE(all_saved(after));
    }
    // If the first sync went through uncut, the loop would end at once having tested nothing. A
    // value of 11 means ten cuts were made.
    EXPECT_GT(request, 10) << "a sync takes more requests than that";
    std::printf("[ cut at each of %d requests ]\n", request - 1);
    // Every round sends the same two charts into one records folder, so a record saved again under
    // another name would raise this count.
    EXPECT_EQ(pat_files(records), 2) << "each record saved once";
    desktop.service().signal(SIGTERM);
    EXPECT_EQ(desktop.service().wait_exit(30000), 0) << desktop.service().err;
}

TEST_P(HotSyncOverLink, ASilentHandheldIsLetGoWithinLinkTimeout) {
    ini["LinkTimeout"] = "1";
    write_ini();
    chart_on(handheld, chart("ADEYEMI", "A1", 1));
    LinkDesktop desktop(*this, GetParam(), true);
    // A handheld that hangs stays so until it is killed: a tty never tells it the desktop
    // left.
    std::vector<std::string> args = {"hotsync", handheld};
    // The handheld is started in the background with the arguments desktop.sync would use. That
    // call returns when the handheld ends, and this one does not end by itself.
    args.insert(args.end(), desktop.handheld_args().begin(), desktop.handheld_args().end());
    const pid_t hung = start_tool(TALVO_HANDHELD_CLI, args, {"TALVO_HANDHELD_SILENT_AT=6"});
    // The service must exit while the hung handheld is still alive. Killed earlier, the handheld
    // could close its end, and the link would end for that reason instead of LinkTimeout.
    EXPECT_EQ(desktop.service().wait_exit(60000), kExitIncomplete) << desktop.service().out;
    ::kill(hung, SIGKILL);
    ::waitpid(hung, nullptr, 0);
    EXPECT_NE(desktop.service().err.find("fell silent"), std::string::npos)
        << desktop.service().err;
    EXPECT_EQ(marked(patients(handheld)), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, HotSyncOverLink,
                         ::testing::Values(Transport::netsync, Transport::serial_net,
                                           Transport::serial_tty),
                         transport_test_name);

// The encoder fills in a correct checksum and CRC, so a test can spoil one of them and know that
// the rest of the frame is valid.
std::vector<unsigned char> slp_frame(std::vector<unsigned char> body) {
    return encode_slp_frame(SlpAddress{}, body.data(), body.size());
}

struct MalformedCase {
    const char* name;
    Transport transport;
    std::vector<unsigned char> bytes;  // sent as soon as connected
    bool wrong_reply = false;          // a handheld that answers with another function
};

class HotSyncMalformedFrames : public ::testing::Test, public HotSyncSite {};

TEST_F(HotSyncMalformedFrames, EachEndsItsOwnConnectionWhileAnotherHandheldSyncs) {
    std::vector<unsigned char> bad_checksum = slp_frame({1, 0xC0, 0, 10});
    // Byte 9 of the frame is the header checksum. Flipping all its bits makes it wrong whatever it
    // was: 0x3C becomes 0xC3.
    bad_checksum[9] ^= 0xFF;
    std::vector<unsigned char> bad_crc = slp_frame({1, 0xC0, 0, 10});
    // The last byte belongs to the CRC. The header stays valid, so the service reads past it and
    // stops at the CRC.
    bad_crc.back() ^= 0xFF;
    std::vector<unsigned char> too_large = {0xBE, 0xEF, 0xED, 3, 3, 2, 0xFF, 0xFF, 0xFF, 0};
    // The size bytes are 0xFF 0xFF, which is 65535. The checksum is made right so that the frame
    // is refused for its size and not for its header.
    too_large[9] = static_cast<unsigned char>(slp_header_checksum(too_large.data()));
    // In the NetSync cases the last four bytes of the six-byte header are the length. 0x7FFFFFFF
    // announces about 2 GiB that never come, while the frame with length 3 does carry its three
    // bytes and is wrong only as a handshake.
    const MalformedCase cases[] = {
        {"garbage before the handshake", Transport::netsync, std::vector<unsigned char>(64, 'G')},
        {"a frame over the limit", Transport::netsync, {1, 1, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"a handshake of the wrong length", Transport::netsync, {1, 1, 0, 0, 0, 3, 9, 9, 9}},
        {"a bad header checksum", Transport::serial_net, bad_checksum},
        {"a bad CRC", Transport::serial_net, bad_crc},
        {"a frame over the limit", Transport::serial_net, too_large},
        {"an unknown DLP reply", Transport::netsync, {}, true},
    };
    chart_on(handheld, chart("ADEYEMI", "A1", 1));
    const std::string pristine = root + "/pristine";
    fs::copy(handheld, pristine, fs::copy_options::recursive);
    // One service with both listeners takes all the cases in turn. If a bad frame brought it down,
    // the good syncs after it would fail too.
    ServiceProcess service({"--listen", "127.0.0.1:0", "--serial-listen", "127.0.0.1:0"},
                           service_env(*this));
    const std::map<std::string, int> ports = {
        {"NetSync", service.listening_port()},
        {"serial", service.listening_port(kEmulatorListener)}};
    int n = 0;
    for (const MalformedCase& bad : cases) {
        SCOPED_TRACE(bad.name);
        const int port = ports.at(bad.transport == Transport::netsync ? "NetSync" : "serial");
        UniqueFd connection(connect_loopback(port));
        std::thread wrong_replier;
        if (bad.wrong_reply) {
            // The link gets its own duplicate of the descriptor. Closing that one leaves the
            // connection open through the test's descriptor, so closed_by_peer below still looks
            // at what the service did.
            wrong_replier = std::thread([fd = UniqueFd(::dup(connection.get()))]() mutable {
                std::unique_ptr<HandheldLink> link;
                LinkOptions options;
                options.timeout_ms = 20000;
                if (HandheldLink::open(std::move(fd), "test", LinkTransport::netsync, options,
                                       link)) {
                    DlpRequest request;
                    // The handshake is done properly and the first request is read. The answer
                    // then names read_storage_info, whatever was asked, and the case relies on
                    // that first request being another function.
                    if (link->next_request(request)) {
                        DlpResponse reply;
                        reply.function = DlpFunction::read_storage_info;
                        (void)link->respond(reply);
                    }
                }
            });
        } else {
            // The service may close the connection while bytes are still being sent. MSG_NOSIGNAL
            // turns that into a failed send instead of a SIGPIPE that would kill the test program.
            ASSERT_EQ(::send(connection.get(), bad.bytes.data(), bad.bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(bad.bytes.size()));
        }
        // Meanwhile another handheld syncs through the same listener.
        const std::string hh = root + "/good-" + std::to_string(++n) + "/handheld";
        fs::create_directories(fs::path(hh).parent_path());
        fs::copy(pristine, hh, fs::copy_options::recursive);
        ToolResult good =
            handheld_hotsync(hh, {"--net", "127.0.0.1:" + std::to_string(ports.at("NetSync"))});
        EXPECT_EQ(good.status, 0) << good.out << good.err << service.err;
        // The good sync has ended by now, and the bad connection has been open on the test's side
        // throughout. Its end must therefore come from the service.
        EXPECT_TRUE(closed_by_peer(connection.get(), 30000));
        if (wrong_replier.joinable()) {
            wrong_replier.join();
        }
    }
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait_exit(30000), 0);
    const std::string& err = service.err;
    for (const char* said :
         {"unexpected handshake bytes", "larger than the limit", "checksum", "CRC", "function"}) {
        EXPECT_NE(err.find(said), std::string::npos) << said << " in\n" << err;
    }
    // The good handhelds are copies with the same chart, so their seven syncs leave a single
    // record file.
    EXPECT_EQ(pat_files(records), 1);
}

class HotSyncManyHandhelds : public ::testing::Test, public HotSyncSite {};

TEST_F(HotSyncManyHandhelds, TwentyAtOnceIntoOneListenerAndOneRecordsFolder) {
    constexpr int kHandhelds = 20;
    std::vector<std::string> handhelds;
    for (int i = 0; i < kHandhelds; ++i) {
        // Each handheld has its own folder name and its own patients. Shared user names would be
        // refused while another sync runs, and shared patient names would blur the count of files.
        std::string hh = root + "/physician-" + std::to_string(i);
        fs::copy(handheld, hh, fs::copy_options::recursive);
        chart_on(hh, chart("PATIENT " + std::to_string(i), "P" + std::to_string(i), 1));
        chart_on(hh, chart("OTHER " + std::to_string(i), "Q" + std::to_string(i), 2));
        handhelds.push_back(hh);
    }
    ServiceProcess service({"--listen", "127.0.0.1:0"}, service_env(*this));
    const std::vector<std::string> link = {"--net",
                                           "127.0.0.1:" + std::to_string(service.listening_port())};
    std::vector<std::future<ToolResult>> runs;
    for (const std::string& hh : handhelds) {
        // std::launch::async gives each handheld its own thread. Without it the library could put
        // a run off until get(), and the handhelds would sync one after another.
        runs.push_back(
            std::async(std::launch::async, [hh, link] { return handheld_hotsync(hh, link); }));
    }
    for (int i = 0; i < kHandhelds; ++i) {
        ToolResult result = runs[i].get();
        EXPECT_EQ(result.status, 0) << "handheld " << i << ":\n" << result.out << result.err;
        EXPECT_EQ(marked(patients(handhelds[i])), 0) << i;
        EXPECT_TRUE(all_saved(patients(handhelds[i]))) << i;
    }
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait_exit(30000), 0) << service.err;
    // Twenty handhelds with two charts each make 40 files, so a record lost or overwritten among
    // the parallel syncs shows here.
    EXPECT_EQ(pat_files(records), 2 * kHandhelds);
    EXPECT_EQ(count_of(service.out, "done:"), kHandhelds) << service.out;
}

TEST_F(HotSyncManyHandhelds, OneUserNameSyncsOnceAtATime) {
    // The timeout has to be long enough for the second handheld to be refused while the first
    // still holds the name. It also has to run out, or the first run would not return.
    ini["LinkTimeout"] = "3";
    write_ini();
    chart_on(handheld, chart("ADEYEMI", "A1", 1));
    const std::string twin = root + "/twin";
    fs::copy(handheld, twin, fs::copy_options::recursive);
    // The twin is given the first handheld's user name explicitly, so the two differ in folder but
    // not in user.
    ASSERT_EQ(run_tool(TALVO_HANDHELD_CLI, {"init", twin, "--user", "handheld"}).status, 0);
    ServiceProcess service({"--listen", "127.0.0.1:0"}, service_env(*this));
    const std::vector<std::string> link = {"--net",
                                           "127.0.0.1:" + std::to_string(service.listening_port())};
    // The first falls silent once its sync has begun, and holds its user name till let go.
    auto first = std::async(std::launch::async, [&] {
        return handheld_hotsync(handheld, link, {"TALVO_HANDHELD_SILENT_AT=4"});
    });
    // The second may start only once the service has begun the first sync. Earlier, the twin could
    // take the name itself and the roles would be swapped.
    EXPECT_NE(service.wait_for_line("HotSync of handheld from"), "");
    ToolResult second = handheld_hotsync(twin, link);
    EXPECT_NE(second.status, 0);
    // Both runs fail, for different reasons: the second is refused, the first is let go after its
    // silence.
    EXPECT_NE(first.get().status, 0);
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait_exit(30000), 0);
    EXPECT_NE(service.err.find("the handheld of handheld is being synced"), std::string::npos)
        << service.err;
    EXPECT_EQ(marked(patients(twin)), 1) << "the refused handheld keeps its marks";
}

// The service, holding a sync that has fallen silent: with MaxSyncs=1 the next handheld waits
// for it, and SIGTERM lets it end before the service does.
class HotSyncServiceAtWork : public ::testing::Test, public HotSyncSite {
  protected:
    // When this returns, the hung handheld fills the single place that MaxSyncs allows. The
    // settings are written before the service starts, and the tests rely on that sync still
    // running when they begin.
    void SetUp() override {
        ini["LinkTimeout"] = "2";
        ini["MaxSyncs"] = "1";
        write_ini();
        chart_on(handheld, chart("ADEYEMI", "A1", 1));
        service_ = std::make_unique<ServiceProcess>(
            std::vector<std::string>{"--listen", "127.0.0.1:0"}, service_env(*this));
        link_ = {"--net", "127.0.0.1:" + std::to_string(service_->listening_port())};
        // Started in the background, since a run that waited for this handheld would hold up the
        // test until it was let go.
        hung_ = start_tool(TALVO_HANDHELD_CLI, {"hotsync", handheld, link_[0], link_[1]},
                           {"TALVO_HANDHELD_SILENT_AT=4"});
        EXPECT_NE(service_->wait_for_line("HotSync of handheld from"), "");
    }
    // gtest calls this after a failed assertion too, so the hung process does not outlive the
    // test. The wait collects its exit status and leaves no zombie.
    void TearDown() override {
        ::kill(hung_, SIGKILL);
        ::waitpid(hung_, nullptr, 0);
    }
    std::unique_ptr<ServiceProcess> service_;
    std::vector<std::string> link_;
    pid_t hung_ = -1;
};

TEST_F(HotSyncServiceAtWork, PastMaxSyncsAHandheldWaitsItsTurn) {
    const std::string next = root + "/next";
    // The copy has another folder name and so another user name. It waits because of MaxSyncs and
    // is not refused as the same user.
    fs::copy(handheld, next, fs::copy_options::recursive);
    ToolResult waited = handheld_hotsync(next, link_);
    EXPECT_EQ(waited.status, 0) << waited.out << waited.err;
    // Both ends must be in the service's output before it is searched below.
    EXPECT_TRUE(service_->wait_for_count("ended: status", 2));
    const std::string& out = service_->out;
    const std::size_t first_end = out.find("HotSync of handheld not complete");
    const std::size_t second_start = out.find("HotSync of next from");
    // A text not found gives npos, the largest value, which would let the comparison below succeed
    // with no second sync at all. Both are therefore checked first.
    ASSERT_NE(first_end, std::string::npos) << out;
    ASSERT_NE(second_start, std::string::npos) << out;
    EXPECT_LT(first_end, second_start) << "the second began only when the first was over";
}

TEST_F(HotSyncServiceAtWork, SigtermLetsTheRunningSyncEndFirst) {
    service_->signal(SIGTERM);
    // The exit status is 0 although the sync was not completed: without --once, it tells how the
    // service stopped and not how the sync went.
    EXPECT_EQ(service_->wait_exit(30000), 0) << service_->err;
    EXPECT_NE(service_->out.find("Stopping: waiting for 1 running HotSync"), std::string::npos)
        << service_->out;
    EXPECT_NE(service_->out.find("HotSync of handheld not complete"), std::string::npos)
        << service_->out;
    // This shows the sync ended by its own timeout, as it would have without the signal, and was
    // not cut off by SIGTERM.
    EXPECT_NE(service_->err.find("fell silent"), std::string::npos) << service_->err;
}

}  // namespace
}  // namespace talvo
