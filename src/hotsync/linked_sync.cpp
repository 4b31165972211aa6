#include "hotsync/linked_sync.h"

#include <cstdio>

#include "base/exit_status.h"
#include "base/terminal_text.h"
#include "handheld/sync_manager.h"
#include "hotsync/conduit_client.h"
#include "hotsync/conduit_setup.h"
#include "hotsync/configuration_file.h"
#include "hotsync/hotsync_options.h"
#include "hotsync/progress_line.h"
#include "hotsync/sync_report.h"
#include "hotsync/user_sync_claim.h"

namespace talvo {
namespace {

// Everything a sync prints goes out in one write, so the reports of syncs running side by
// side are not mixed line by line.
void put(std::FILE* out, const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

const char* transport_label(std::int32_t transport) {
    switch (transport) {
        case TALVO_LINK_NETSYNC:
            return "network";
        case TALVO_LINK_SERIAL:
            return "serial";
        case TALVO_LINK_SERIAL_SOCKET:
            return "serial over TCP";
    }
    return "unknown link";
}

int could_not_run(const std::string& peer, const std::string& why) {
    put(stderr,
        "talvo-hotsync: " + escape_for_terminal(peer) + ": " + escape_for_terminal(why) + "\n");
    return kExitFailure;
}

}  // namespace

int run_linked_sync(LinkedSync sync) {
    const std::string peer = sync.peer;
    if (std::string ini, problem; !find_configuration_file(ini, problem)) {
        return could_not_run(peer, problem);
    }
    ConduitClient conduit;
    std::string error;
    if (!conduit.load(sync.conduit, error)) {
        return could_not_run(peer, error);
    }
    SyncResult attached = TalvoSyncAttachLink(sync.fd.release(), sync.transport, peer.c_str(),
                                              sync.timeout_ms, sync.highest_speed);
    if (attached != SYNCERR_NONE) {
        std::string detail = TalvoSyncLastError();
        conduit.unload();
        return could_not_run(
            peer, "the HotSync did not start" + (detail.empty() ? std::string() : ": " + detail));
    }
    const std::string user = TalvoSyncUserName();
    UserSyncClaim claim;
    if (Status claimed = claim.claim(configured_install_dir(), user); !claimed) {
        // The handheld shows the sync as failed; the one already running goes on.
        (void)TalvoSyncEndSync(0);
        TalvoSyncDetach();
        conduit.unload();
        return could_not_run(peer, claimed.message());
    }
    const char* type_name = sync_type_name(sync.sync_type);
    put(stdout,
        "HotSync of " + escape_for_terminal(user) + " from " + escape_for_terminal(peer) + " (" +
            transport_label(sync.transport) + "), sync type " +
            (type_name[0] != '\0' ? std::string(type_name) : std::to_string(sync.sync_type)) +
            "\n");

    SyncEnd end;
    end.who = user;
    end.sync_type = sync.sync_type;
    {
        ProgressLine progress(stdout, user);
        progress.attach();
        end.open_result = conduit.open(sync.sync_type);
    }
    conduit.unload();
    end.entries = TalvoSyncLogEntries();
    end.connection_lost = TalvoSyncConnectionLost() != 0;
    // The handheld is told whether the sync went through, and shows it.
    if (!end.connection_lost) {
        SyncResult ended = TalvoSyncEndSync(sync_complete(end) ? 1 : 0);
        end.connection_lost = ended == SYNCERR_LOST_CONNECTION;
        if (ended != SYNCERR_NONE && !end.connection_lost) {
            put(stderr, "talvo-hotsync: " + escape_for_terminal(peer) +
                            ": the sync's end was not taken: " +
                            escape_for_terminal(TalvoSyncLastError()) + "\n");
        }
    }
    std::string lost_why = end.connection_lost ? TalvoSyncLastError() : "";
    TalvoSyncDetach();
    claim.release();

    std::string report;
    std::string problems;
    int status = report_sync_end(end, report, problems);
    if (!lost_why.empty()) {
        problems += "talvo-hotsync: " + escape_for_terminal(peer) + ": " +
                    escape_for_terminal(lost_why) + "\n";
    }
    put(stdout, report);
    put(stderr, problems);
    return status;
}

}  // namespace talvo
