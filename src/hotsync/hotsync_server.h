// The HotSync service's loop: waits on its listening sockets and a cradle's tty, admits the
// peers that HotSyncAllow allows, and runs each connection's sync in a child process, at
// most MaxSyncs at once (beyond that a connection waits in the listen backlog). SIGTERM or
// SIGINT stops the waiting and lets the running syncs finish.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hotsync/address_ranges.h"
#include "hotsync/serial_cradle.h"
#include "hotsync/service_signals.h"
#include "platform/unique_fd.h"

namespace talvo {

// What every sync is run with (see LinkedSync).
struct SyncParameters {
    std::string conduit;
    std::int32_t sync_type = 0;
    int timeout_ms = 30000;
    std::uint32_t highest_speed = 115200;
};

// A listening socket and the transport of the connections it accepts (TALVO_LINK_*).
struct ServedSocket {
    UniqueFd fd;
    std::int32_t transport = 0;
};

struct ServerPlan {
    std::vector<ServedSocket> listeners;
    std::string serial;  // a cradle's tty, or empty
    std::vector<AddressRange> allow;
    int max_syncs = 32;
    bool once = false;  // one sync (the first admitted), then end with its status
    SyncParameters sync;
};

class HotSyncServer {
  public:
    explicit HotSyncServer(ServerPlan plan);

    // Serves until stopped; returns the exit status: 0, or with once the sync's own (0 when
    // stopped before one began), or 1 when the service could not start.
    int run();

  private:
    struct RunningSync {
        std::string peer;
        bool on_cradle = false;
    };

    void announce();
    void accept_from(const ServedSocket& listener);
    void start_sync(int connection, std::int32_t transport, const std::string& peer,
                    bool on_cradle);
    void reap_children();
    void stop();
    void cradle_hung_up();
    void try_reopen_cradle();
    int poll_timeout_ms() const;

    ServerPlan plan_;
    ServiceSignals signals_;
    SerialCradle cradle_;
    std::map<pid_t, RunningSync> running_;
    bool stopping_ = false;
    bool cradle_busy_ = false;
    bool cradle_failure_told_ = false;
    long long cradle_retry_at_ms_ = 0;
    long long accept_paused_until_ms_ = 0;
    pid_t once_pid_ = -1;
    int once_status_ = 0;
};

}  // namespace talvo
