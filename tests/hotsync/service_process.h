// talvo-hotsync running as the service for a test: its output (kept in files) read as it comes,
// signals sent to it, its end waited for, each wait with a time limit. It may be given a
// socket as systemd passes one (descriptor 3, LISTEN_FDS and LISTEN_PID).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace talvo::testing_support {

class ServiceProcess {
  public:
    // Starts TALVO_HOTSYNC with args; env adds to (or replaces in) the test's environment.
    // passed_fd, when not -1, becomes the process's descriptor 3, announced as systemd does.
    ServiceProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   int passed_fd = -1);
    ~ServiceProcess();  // kills the process when it is still running
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The first line of standard output holding text, waiting for it up to timeout_ms; ""
    // when it did not come (the output so far is in out).
    std::string wait_for_line(const std::string& text, int timeout_ms = 10000);
    // Whether standard error came to hold text within timeout_ms.
    bool wait_for_error(const std::string& text, int timeout_ms = 10000);
    // Whether standard output came to hold text count times within timeout_ms.
    bool wait_for_count(const std::string& text, int count, int timeout_ms = 30000);
    // The port of the "Listening for ... on ADDRESS:PORT" line naming what, 0 when none came.
    int listening_port(const std::string& what = "NetSync");

    void signal(int number);
    // The exit status, waiting up to timeout_ms; -1 when it did not end (it is then killed)
    // or was killed by a signal.
    int wait_exit(int timeout_ms = 10000);

    std::string out;
    std::string err;

  private:
    // Reads whatever is there, waiting at most timeout_ms when nothing is; false once the
    // process has ended and all it wrote is read.
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::size_t lines_seen_ = 0;
};

// A TCP connection to 127.0.0.1:port (the descriptor, -1 on failure).
int connect_loopback(int port);

// Whether the peer closed connection fd within timeout_ms (a read gives 0 or ECONNRESET);
// what it sent before is read and passed over.
bool closed_by_peer(int fd, int timeout_ms = 10000);

}  // namespace talvo::testing_support
