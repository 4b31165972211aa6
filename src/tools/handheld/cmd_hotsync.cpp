// talvo-handheld hotsync DIR (--net HOST[:PORT] | --serial TTY | --serial-net HOST[:PORT]):
// plays a Palm handheld over a real HotSync link. Connects to the desktop, opens the link as
// the handheld does, answers the desktop's DLP requests from the handheld directory DIR
// (HandheldResponder) until EndOfSync or the link ends, and prints the HotSync log entries
// it received. Fault switches in the environment make it drop the link, fall silent or
// damage an answer at a given request, for the desktop's tests.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "base/terminal_text.h"
#include "base/windows1252.h"
#include "handheld/handheld_responder.h"
#include "link/dlp_requests.h"
#include "link/hotsync_link.h"
#include "link/netsync.h"
#include "tools/common/host_port.h"
#include "tools/handheld/handheld_commands.h"

namespace talvo::tools {
namespace {

constexpr const char* kSynopsis =
    "hotsync DIR (--net HOST[:PORT] | --serial TTY | --serial-net HOST[:PORT]) "
    "[--timeout SECONDS] [--speed BPS]";
// The port an emulator's serial port reaches a desktop on.
constexpr std::uint16_t kSerialNetPort = 6416;
constexpr int kDefaultTimeoutSeconds = 60;
constexpr const char* kDropAt = "TALVO_HANDHELD_DROP_AT";
constexpr const char* kSilentAt = "TALVO_HANDHELD_SILENT_AT";
constexpr const char* kDamageAt = "TALVO_HANDHELD_DAMAGE_AT";

int print_help() {
    std::printf(
        "usage: talvo-handheld %s\n\n"
        "Plays the handheld DIR in a HotSync over a real link: connects to the desktop,\n"
        "opens the link as a Palm handheld does and answers the desktop's requests from\n"
        "DIR's databases, card.ini and HotSync.log until the desktop ends the sync or the\n"
        "link ends. A database the desktop opens for writing is written back only when it\n"
        "closes it; one still open when the sync ends or the link is lost is left as it was.\n"
        "Prints each HotSync log entry the desktop adds.\n\n"
        "  --net HOST[:PORT]         NetSync over TCP (port 14238 by default)\n"
        "  --serial TTY              the serial protocols over a tty (a cradle, a null modem)\n"
        "  --serial-net HOST[:PORT]  the serial protocols over TCP, as an emulator's serial\n"
        "                            port (port 6416 by default)\n"
        "  --timeout SECONDS         how long the handheld waits for the desktop (default 60)\n"
        "  --speed BPS               the fastest serial speed offered (default 115200)\n\n"
        "HOST is a name, an IPv4 address or an IPv6 address ([::1]:14238 with a port).\n\n"
        "Fault switches for tests (requests count from 1, from the first DLP request):\n"
        "  %s=N    closes the link on receiving request N\n"
        "  %s=N  stops answering at request N (the link stays open)\n"
        "  %s=N  answers request N with a damaged frame\n\n"
        "Exit status: 0 when the desktop ended the sync normally, 1 otherwise (the link\n"
        "lost, the desktop ended it with a failure status, a malformed frame), 2 usage error.\n",
        kSynopsis, kDropAt, kSilentAt, kDamageAt);
    return kExitOk;
}

// A fault switch: unset, or a request number from 1.
bool read_switch(const char* name, std::optional<std::uint64_t>& out, std::string& error) {
    // Cleared first, so a switch that is unset, empty or wrong leaves no number behind.
    out.reset();
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return true;
    }
    const std::string value = text;
    // At most 18 digits always fit in 64 bits, so strtoull cannot overflow. The digit test turns
    // away "-1", "+5" and " 5", which strtoull itself would take, and the last test turns away "0"
    // and "000".
    if (value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos ||
        std::strtoull(value.c_str(), nullptr, 10) == 0) {
        error = std::string(name) + " takes a request number from 1: " + value;
        return false;
    }
    out = std::strtoull(value.c_str(), nullptr, 10);
    return true;
}

// Reads a whole number from 1 to highest. Twelve digits at most keep strtoull from overflowing.
// Text that is not all digits leaves out as it was, but a number out of range is stored before it
// is refused: with highest 86400, "90000" returns false and leaves 90000 in out. Callers must use
// out only after true.
bool parse_whole(const std::string& text, unsigned long long highest, unsigned long long& out) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    out = std::strtoull(text.c_str(), nullptr, 10);
    return out >= 1 && out <= highest;
}

// The upper bound given to parse_whole would let 12345 through; this list admits just the rates
// named in the --speed message.
bool standard_speed(unsigned long long speed) {
    for (unsigned long long s : {9600ull, 19200ull, 38400ull, 57600ull, 115200ull, 230400ull}) {
        if (s == speed) {
            return true;
        }
    }
    return false;
}

// What a failure of the link says, for the closing message.
std::string link_failure(const Status& status) {
    // The error number, not the text, picks the wording; any error other than these two counts as
    // a lost link.
    if (status.error() == EPROTO) {
        return "a malformed frame from the desktop: " + status.message();
    }
    if (status.error() == ETIMEDOUT) {
        return "the desktop fell silent: " + status.message();
    }
    return "the link was lost: " + status.message();
}

// The responder's log hook, so entries are printed while the sync is still running.
void print_log_entry(const std::string& line) {
    // Handheld texts are Windows-1252; the terminal gets UTF-8, its control bytes escaped.
    std::printf("log: %s\n", escape_for_terminal(windows1252_to_utf8(line)).c_str());
    // Standard output is fully buffered when it is a pipe or a file; without the flush a reader
    // would not see the entry until much later.
    std::fflush(stdout);
}

// Each number is compared with the request count in serve, which starts at 1; an empty one never
// matches.
struct Faults {
    std::optional<std::uint64_t> drop_at, silent_at, damage_at;
};

// Stays on the link without answering until the desktop closes it (or this process is
// killed): a handheld that hangs.
void stay_silent(HandheldLink& link) {
    for (;;) {
        DlpRequest ignored;
        Status read = link.next_request(ignored);
        // A timeout only means that the desktop is waiting too, so the loop goes on. Any other
        // failure is taken as the end of the link. Requests that do arrive are read and thrown
        // away.
        if (!read && read.error() != ETIMEDOUT) {
            return;
        }
    }
}

// Runs the sync one request at a time: read, check the switches, let the responder answer, send,
// then see whether that request ended the sync. It returns the exit status and leaves closing the
// link and detaching the responder to the caller. The one successful way out is an EndOfSync with
// status kDlpEndNormal.
int serve(HandheldLink& link, HandheldResponder& responder, const Faults& faults) {
    const std::string& peer = link.name();
    for (std::uint64_t count = 1;; ++count) {
        DlpRequest request;
        if (Status read = link.next_request(request); !read) {
            return handheld_failure(link_failure(read));
        }
        // Tested before the responder sees the request, so request N has no effect on DIR. With
        // N=3, requests 1 and 2 are answered in full and the third is only read. Returning is
        // enough to drop the link, as the caller resets it next.
        if (faults.drop_at && *faults.drop_at == count) {
            return handheld_failure("dropped the link to " + peer + " on request " +
                                    std::to_string(count) + " (" + kDropAt + ")");
        }
        // Also ahead of the responder: request N is received but never carried out.
        if (faults.silent_at && *faults.silent_at == count) {
            stay_silent(link);
            return handheld_failure("stopped answering at request " + std::to_string(count) +
                                    " (" + kSilentAt + "); the desktop closed the link");
        }
        // The responder carries out the request here, before the damage switch is looked at.
        // Request N has therefore taken effect on the handheld's side even though its answer goes
        // out damaged.
        DlpResponse response = responder.answer(request);
        // A problem is reported and the sync goes on; the response is still sent.
        if (!responder.last_problem().empty()) {
            report_error("talvo-handheld: " + responder.last_problem());
        }
        if (faults.damage_at && *faults.damage_at == count) {
            if (Status sent = link.respond_damaged(response); !sent) {
                return handheld_failure(link_failure(sent));
            }
            std::fprintf(stderr,
                         "talvo-handheld: answered request %llu with a damaged frame (%s)\n",
                         static_cast<unsigned long long>(count), kDamageAt);
            continue;  // the desktop ends the link: the next read tells
        }
        // The result is kept instead of tested at once, because whether a failed send matters
        // depends on ended().
        Status sent = link.respond(response);
        // After EndOfSync the desktop may close the link before the answer is through: the
        // sync has ended all the same.
        if (!sent && !responder.ended()) {
            return handheld_failure(link_failure(sent));
        }
        if (responder.ended()) {
            const std::uint16_t status = responder.end_status();
            // A sync the desktop ended with another status is a failure for the exit status, even
            // though the link itself worked to the end.
            if (status != kDlpEndNormal) {
                return handheld_failure("the desktop ended the sync with failure status " +
                                        std::to_string(status));
            }
            std::printf("HotSync with %s complete\n", peer.c_str());
            return kExitOk;
        }
    }
}

}  // namespace

int handheld_hotsync(int argc, char** argv) {
    ParsedArgs args =
        parse_args(argc, argv, {}, {"--net", "--serial", "--serial-net", "--timeout", "--speed"});
    if (args.version) {
        return print_version("talvo-handheld");
    }
    if (args.help) {
        return print_help();
    }
    if (!args.error.empty()) {
        return handheld_usage_error("hotsync", kSynopsis, args.error);
    }
    if (args.operands.size() != 1) {
        return handheld_usage_error("hotsync", kSynopsis, "expected one DIR");
    }
    const std::string* net = args.value("--net");
    const std::string* serial = args.value("--serial");
    const std::string* serial_net = args.value("--serial-net");
    // Each comparison counts as 0 or 1, so the sum is the number of link options given: none makes
    // 0, --net with --serial makes 2, and both are refused. The code below relies on exactly one
    // of the three pointers being set.
    if ((net != nullptr) + (serial != nullptr) + (serial_net != nullptr) != 1) {
        return handheld_usage_error("hotsync", kSynopsis,
                                    "expected one of --net, --serial and --serial-net");
    }
    // Holds the default unless the option is given; parse_whole replaces it.
    unsigned long long timeout_seconds = kDefaultTimeoutSeconds;
    // The null test comes first, so neither parse_whole nor the message reads through t when the
    // option is absent.
    if (const std::string* t = args.value("--timeout");
        t != nullptr && !parse_whole(*t, 86400, timeout_seconds)) {
        return handheld_usage_error("hotsync", kSynopsis,
                                    "--timeout takes whole seconds from 1 to 86400: " + *t);
    }
    unsigned long long speed = kDefaultSerialSpeed;
    if (const std::string* s = args.value("--speed"); s != nullptr) {
        // Checked before the value is parsed, so --speed with a network link is refused whatever
        // its number.
        if (serial == nullptr) {
            return handheld_usage_error("hotsync", kSynopsis, "--speed is for --serial");
        }
        if (!parse_whole(*s, 230400, speed) || !standard_speed(speed)) {
            return handheld_usage_error(
                "hotsync", kSynopsis,
                "--speed takes 9600, 19200, 38400, 57600, 115200 or 230400: " + *s);
        }
    }
    Faults faults;
    std::string error;
    // Stops at the first switch that is wrong, and error then holds that one's message. The
    // switches are read before DIR is attached or a link opened, so a mistake in them costs no
    // sync.
    if (!read_switch(kDropAt, faults.drop_at, error) ||
        !read_switch(kSilentAt, faults.silent_at, error) ||
        !read_switch(kDamageAt, faults.damage_at, error)) {
        return handheld_usage_error("hotsync", kSynopsis, error);
    }
    // Filled in for the two network forms only; a serial link goes by the tty path instead.
    HostPort where;
    LinkTransport transport = LinkTransport::netsync;
    if (net != nullptr || serial_net != nullptr) {
        transport = net != nullptr ? LinkTransport::netsync : LinkTransport::serial_socket;
        // The port used when HOST comes without one: the two network forms have different
        // defaults.
        const std::uint16_t port = net != nullptr ? kNetSyncPort : kSerialNetPort;
        const std::string& text = net != nullptr ? *net : *serial_net;
        if (!parse_host_port(text, port, where, error)) {
            return handheld_usage_error("hotsync", kSynopsis, error);
        }
    } else {
        transport = LinkTransport::serial;
    }

    HandheldResponder responder;
    // Attached before anything is opened, so a directory that cannot be used is reported without
    // the desktop being contacted.
    if (Status attached = responder.attach(args.operands[0]); !attached) {
        return handheld_failure(attached.message());
    }
    responder.set_log_hook(print_log_entry);

    LinkOptions options;
    // The highest timeout accepted, 86400 seconds, makes 86400000 milliseconds, which still fits
    // in an int.
    options.timeout_ms = static_cast<int>(timeout_seconds * 1000);
    options.highest_speed = static_cast<std::uint32_t>(speed);
    UniqueFd fd;
    std::string peer;
    if (transport == LinkTransport::serial) {
        peer = *serial;
        // O_NOCTTY keeps the line from becoming this process's controlling terminal, where a
        // hangup could signal it. O_NONBLOCK lets the open return without waiting for a carrier,
        // which a plain cable may never raise.
        fd.reset(::open(serial->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) {
            return handheld_failure(Status::from_errno("open", peer, errno).message());
        }
    } else {
        peer = host_port_text(where);
        // The timeout given for the link also goes to the connect.
        if (Status connected = connect_tcp(where, options.timeout_ms, fd); !connected) {
            return handheld_failure(connected.message());
        }
    }
    std::unique_ptr<HandheldLink> link;
    // The descriptor is moved into the link, so from here on the connection is used through link
    // and not through fd.
    if (Status opened = HandheldLink::open(std::move(fd), peer, transport, options, link);
        !opened) {
        return handheld_failure("could not open the " +
                                std::string(link_transport_name(transport)) + " link to " + peer +
                                ": " + opened.message());
    }
    // Kept in a variable so that the two closing steps run however the sync ended.
    const int status = serve(*link, responder, faults);
    // Closing the link before the handheld is released: nothing open was written back.
    link.reset();
    responder.detach();
    return status;
}

}  // namespace talvo::tools
