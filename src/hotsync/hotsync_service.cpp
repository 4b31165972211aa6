#include "hotsync/hotsync_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/exit_status.h"
#include "base/terminal_text.h"
#include "handheld/sync_manager.h"
#include "hotsync/configuration_file.h"
#include "hotsync/hotsync_server.h"
#include "hotsync/hotsync_settings.h"
#include "hotsync/linked_sync.h"
#include "hotsync/peer_admission.h"
#include "hotsync/service_socket.h"
#include "hotsync/systemd_sockets.h"
#include "platform/file_functions.h"

namespace talvo {
namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "talvo-hotsync: %s\n", escape_for_terminal(message).c_str());
    return kExitFailure;
}

// Standard input, output and error open (on /dev/null when they were closed), so that no
// socket the service opens lands on one of them and takes what is printed.
void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
}

// One sync on the connection systemd accepted, in this process.
int sync_accepted_connection(UniqueFd connection, const HotSyncSettings& settings,
                             const SyncParameters& parameters) {
    std::string peer;
    if (!admit_peer(connection.get(), settings.allow, peer)) {
        return kExitFailure;
    }
    std::printf("HotSync from %s started\n", escape_for_terminal(peer).c_str());
    std::fflush(stdout);
    LinkedSync sync;
    sync.fd = std::move(connection);
    sync.transport = TALVO_LINK_NETSYNC;
    sync.peer = peer;
    sync.conduit = parameters.conduit;
    sync.sync_type = parameters.sync_type;
    sync.timeout_ms = parameters.timeout_ms;
    sync.highest_speed = parameters.highest_speed;
    int status = run_linked_sync(std::move(sync));
    std::printf("HotSync from %s ended: status %d\n", escape_for_terminal(peer).c_str(), status);
    std::fflush(stdout);
    return status;
}

}  // namespace

bool started_with_systemd_sockets() {
    const char* pid = std::getenv("LISTEN_PID");
    return pid != nullptr && std::getenv("LISTEN_FDS") != nullptr &&
           std::to_string(::getpid()) == pid;
}

int run_hotsync_service(const HotSyncOptions& options, const std::string& conduit_path) {
    open_standard_descriptors();
    // One line at a time, so that a journal or a pipe sees each as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::vector<UniqueFd> passed;
    if (Status status = take_systemd_sockets(passed); !status) {
        return fail(status.message());
    }
    if (options.serves() && !options.inetd && !passed.empty()) {
        passed.clear();  // the options say where to wait
    }
    if (options.inetd && passed.empty()) {
        return fail("--inetd: systemd passed no socket (LISTEN_FDS, LISTEN_PID)");
    }

    std::string ini;
    std::string problem;
    if (!find_configuration_file(ini, problem)) {
        return fail(problem);
    }
    HotSyncSettings settings;
    if (Status status = read_hotsync_settings(ini, settings); !status) {
        return fail(status.message());
    }
    if (!regular_file_exists(conduit_path.c_str())) {
        return fail("no conduit: " + conduit_path + " does not exist");
    }
    SyncParameters parameters;
    parameters.conduit = conduit_path;
    parameters.sync_type = options.syncType;
    parameters.timeout_ms = settings.link_timeout_seconds * 1000;
    parameters.highest_speed = options.baud;

    ServerPlan plan;
    for (UniqueFd& fd : passed) {
        bool listening = false;
        if (Status status = is_listening_socket(fd.get(), listening); !status) {
            return fail(status.message());
        }
        if (!listening) {
            if (passed.size() != 1) {
                return fail("systemd passed a connection among other sockets");
            }
            return sync_accepted_connection(std::move(fd), settings, parameters);
        }
        plan.listeners.push_back({std::move(fd), TALVO_LINK_NETSYNC});
    }
    auto add_listener = [&](const ListenEndpoint& endpoint, std::int32_t transport) {
        ServedSocket served;
        served.transport = transport;
        Status status = open_listener(endpoint, served.fd);
        if (status) {
            plan.listeners.push_back(std::move(served));
        }
        return status;
    };
    if (options.listen) {
        if (Status status = add_listener(*options.listen, TALVO_LINK_NETSYNC); !status) {
            return fail(status.message());
        }
    }
    if (options.serial_listen) {
        if (Status status = add_listener(*options.serial_listen, TALVO_LINK_SERIAL_SOCKET);
            !status) {
            return fail(status.message());
        }
    }
    plan.serial = options.serial;
    plan.allow = settings.allow;
    plan.max_syncs = settings.max_syncs;
    plan.once = options.once;
    plan.sync = parameters;
    HotSyncServer server(std::move(plan));
    return server.run();
}

}  // namespace talvo
