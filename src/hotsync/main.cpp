// talvo-hotsync: one HotSync of a handheld directory, as the HotSync Manager ran it. Loads the
// conduit, asks what the HotSync Manager asks, attaches the Sync Manager layer to the
// handheld, runs OpenConduit, unloads the conduit and prints the sync's HotSync log entries.
// With --listen, --serial, --serial-listen or --inetd (or sockets from systemd) it is the
// service that waits for handhelds instead (hotsync_service.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/build_version.h"
#include "base/exit_status.h"
#include "base/terminal_text.h"
#include "handheld/sync_manager.h"
#include "hotsync/conduit_client.h"
#include "hotsync/conduit_setup.h"
#include "hotsync/configuration_file.h"
#include "hotsync/hotsync_log.h"
#include "hotsync/hotsync_options.h"
#include "hotsync/hotsync_service.h"
#include "hotsync/progress_line.h"
#include "hotsync/sync_report.h"
#include "platform/shared_library.h"

namespace {

constexpr const char* kUsage =
    "usage: talvo-hotsync [--handheld DIR] [--conduit FILE] [--sync-type NAME|NUMBER]\n"
    "                     [--configure]\n"
    "       talvo-hotsync [--listen [ADDR][:PORT]] [--serial TTY [--baud N]]\n"
    "                     [--serial-listen [ADDR][:PORT]] [--once] [--conduit FILE]\n"
    "                     [--sync-type NAME|NUMBER]\n"
    "       talvo-hotsync --inetd [--once] [--conduit FILE] [--sync-type NAME|NUMBER]\n";

constexpr const char* kHelp =
    "Runs one HotSync of a handheld directory through the TALVO conduit.\n"
    "\n"
    "  --handheld DIR        the handheld (default: $TALVO_HANDHELD)\n"
    "  --conduit FILE        the conduit library (default: libtalvocond.so in TALVO's\n"
    "                        library folder, or built beside this program)\n"
    "  --sync-type NAME      eFast (default), eSlow, eHHtoPC, ePCtoHH, eInstall, eBackup,\n"
    "                        eDoNothing, eProfileInstall (any case, the e optional), or\n"
    "                        a number\n"
    "  --configure           call the conduit's ConfigureConduit instead of a sync\n"
    "  --help, --version\n"
    "\n"
    "As the HotSync Manager of a clinic it waits for handhelds and runs each\n"
    "connection's HotSync in a process of its own, until SIGTERM or SIGINT (running\n"
    "syncs finish first):\n"
    "  --listen [ADDR][:PORT]         network HotSync (NetSync); port 14238, every\n"
    "                                 address by default; IPv6 as [::1]:PORT\n"
    "  --serial TTY                   a cradle or USB-serial adapter on TTY\n"
    "  --baud N                       the fastest the cradle may go: 9600, 19200,\n"
    "                                 38400, 57600, 115200 (default) or 230400\n"
    "  --serial-listen [ADDR][:PORT]  emulators' serial connections; port 6416\n"
    "  --once                         end after one HotSync, with its exit status\n"
    "  --inetd                        one HotSync on the connection systemd accepted\n"
    "                                 (socket activation), or serve its listening socket\n"
    "Peers outside HotSyncAllow are refused; LinkTimeout and MaxSyncs are read from\n"
    "voskari.ini too.\n"
    "\n"
    "The conduit takes its options from voskari.ini in the install directory\n"
    "($TALVO_INSTALL_DIR). Questions are asked on the terminal, or answered from\n"
    "$TALVO_ANSWERS (for example yes,no) without one.\n"
    "\n"
    "The last line sums the sync up: records read, saved, printed, already done and kept\n"
    "on the handheld, and whether the template was downloaded.\n"
    "Exit status: 0 when everything went through; 3 when the sync ran but something did\n"
    "not (a record kept on the handheld, printing failed, the template not downloaded\n"
    "when wanted, a lost connection, the HotSync log or trace not written); 1 when it\n"
    "could not run (no conduit, no handheld, no configuration, registration refused); 2\n"
    "on a usage error.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "talvo-hotsync: %s\n", talvo::escape_for_terminal(message).c_str());
    return talvo::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    talvo::HotSyncOptions options;
    std::string error;
    if (!talvo::parse_hotsync_options(argc, argv, options, error)) {
        std::fprintf(stderr, "talvo-hotsync: %s\n%s", talvo::escape_for_terminal(error).c_str(),
                     kUsage);
        return talvo::kExitUsage;
    }
    if (options.help) {
        std::printf("%s\n%s", kUsage, kHelp);
        return talvo::kExitOk;
    }
    if (options.version) {
        std::printf("talvo-hotsync %s\n", talvo::build_version());
        return talvo::kExitOk;
    }
    if (options.serves() ||
        (!options.configure && options.handheld.empty() && talvo::started_with_systemd_sockets())) {
        return talvo::run_hotsync_service(
            options, options.conduit.empty() ? talvo::default_conduit_path() : options.conduit);
    }
    if (!options.configure && options.handheld.empty()) {
        const char* env = std::getenv("TALVO_HANDHELD");
        if (env == nullptr || env[0] == '\0') {
            std::fprintf(stderr,
                         "talvo-hotsync: no handheld: give --handheld DIR or set "
                         "TALVO_HANDHELD\n%s",
                         kUsage);
            return talvo::kExitUsage;
        }
        options.handheld = env;
    }
    std::string conduit_path =
        options.conduit.empty() ? talvo::default_conduit_path() : options.conduit;

    talvo::ConduitClient conduit;
    if (!conduit.load(conduit_path, error)) {
        return fail(error);
    }
    std::printf("Conduit: %s\n%s", conduit_path.c_str(), conduit.describe().c_str());
    std::fflush(stdout);

    if (options.configure) {
        std::int32_t result = conduit.configure();
        conduit.unload();
        return result == 0 ? talvo::kExitOk : talvo::kExitFailure;
    }

    if (std::string ini, problem; !talvo::find_configuration_file(ini, problem)) {
        conduit.unload();
        return fail(problem);
    }
    SyncResult attached = TalvoSyncAttach(options.handheld.c_str());
    if (attached != SYNCERR_NONE) {
        std::string detail = TalvoSyncLastError();
        conduit.unload();
        return fail("cannot attach the handheld " + options.handheld +
                    (detail.empty() ? std::string() : ": " + detail));
    }
    // A log that cannot be read (a link or a FIFO in its place) does not stop the sync: the
    // conduit tells why it cannot write it, and the sync cannot count as complete.
    std::uint64_t log_start = 0;
    talvo::Status log_read = talvo::hotsync_log_end(options.handheld, log_start);
    const char* type_name = talvo::sync_type_name(options.syncType);
    std::printf("HotSync of %s, sync type %s\n", options.handheld.c_str(),
                type_name[0] != '\0' ? type_name : std::to_string(options.syncType).c_str());
    std::fflush(stdout);

    std::int32_t result = 0;
    {
        talvo::ProgressLine progress(stdout);
        progress.attach();
        result = conduit.open(options.syncType);
    }
    conduit.unload();
    bool connection_lost = TalvoSyncConnectionLost() != 0;
    TalvoSyncDetach();

    talvo::SyncEnd end;
    end.open_result = result;
    end.sync_type = options.syncType;
    end.connection_lost = connection_lost;
    if (log_read) {
        log_read = talvo::hotsync_log_since(options.handheld, log_start, end.entries);
    }
    end.log_read = log_read;
    std::string report;
    std::string problems;
    int status = talvo::report_sync_end(end, report, problems);
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(problems.c_str(), stderr);
    return status;
}
