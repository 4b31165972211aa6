/*
 * Runs the hotsync service as a child process and lets a test follow what it writes. The
 * constructor forks, points the child's standard output and error at two unlinked temporary files
 * and execs the program, while the test reads those files through descriptors of its own. The
 * waits search out and err, calling read_some to append what has come since, until the text is
 * there or the deadline passes. wait_exit sets pid_ to -1 once the child is reaped; from then on
 * signal does nothing and read_some can report the end. The two free functions play a TCP client.
 */
#include "hotsync/service_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace talvo::testing_support {
namespace {

// Milliseconds on the steady clock, so a change of the system's time neither shortens nor
// stretches a deadline.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// No process a test starts outlives this long, whatever the test does.
constexpr unsigned kProcessLimitSeconds = 300;

}  // namespace

ServiceProcess::ServiceProcess(const std::vector<std::string>& args,
                               const std::vector<std::string>& env, int passed_fd) {
    // The output goes to files, not pipes: a service that says much while the test waits on
    // something else never blocks on a full pipe.
    int out_write = -1;
    int err_write = -1;
    // Opening the file twice gives writer and reader separate offsets, so the test's reads do not
    // move where the service writes. Once unlinked, the file lives only as long as its
    // descriptors.
    for (auto [write_fd, read_fd] : {std::pair{&out_write, &out_fd_}, {&err_write, &err_fd_}}) {
        char path[] = "/tmp/talvo-service-XXXXXX";
        const int made = ::mkstemp(path);
        if (made < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        *write_fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        *read_fd = ::open(path, O_RDONLY | O_CLOEXEC);
        ::unlink(path);
        ::close(made);
    }
    // Taken before the fork for the child to compare: the death signal does not fire for a parent
    // that died before prctl was called, and a changed getppid shows that case.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(out_write, STDOUT_FILENO);
        ::dup2(err_write, STDERR_FILENO);
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        // dup2 clears close-on-exec on the copy, but does nothing when both numbers are 3, so
        // there the flag is cleared by hand. LISTEN_PID has to name the child itself, hence its
        // setting after the fork.
        if (passed_fd >= 0) {
            if (passed_fd == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else {
                ::dup2(passed_fd, 3);
            }
            ::setenv("LISTEN_FDS", "1", 1);
            ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        } else {
            ::unsetenv("LISTEN_FDS");
            ::unsetenv("LISTEN_PID");
        }
        // Split at the first equals sign only: "A=b=c" sets A to "b=c". Coming after the LISTEN_
        // variables, env can replace those too.
        for (const std::string& assignment : env) {
            std::size_t equals = assignment.find('=');
            ::setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(),
                     1);
        }
        std::vector<char*> argv;
        std::string program = TALVO_HOTSYNC;
        argv.push_back(program.data());
        // execv takes pointers to writable characters, so the arguments are copied; the copies
        // must stay alive and unmoved until the call.
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        // The null ends the list for execv. The alarm set next stays pending across execv, so it
        // counts against the service.
        argv.push_back(nullptr);
        ::alarm(kProcessLimitSeconds);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out_write);
    ::close(err_write);
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_fd_);
    ::close(err_fd_);
}

// A read from a regular file returns 0 at its end instead of blocking, so both files are drained
// in turn. True means only that more may come, not that something was read.
bool ServiceProcess::read_some(int timeout_ms) {
    bool got_any = false;
    int fds[2] = {out_fd_, err_fd_};
    std::string* sink_of[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(fds[i], buffer, sizeof buffer)) > 0;) {
            sink_of[i]->append(buffer, static_cast<std::size_t>(got));
            got_any = true;
        }
    }
    if (got_any) {
        return true;
    }
    if (pid_ < 0) {
        return false;  // ended, and all it wrote is read
    }
    // Polling a regular file would report it ready at once, so the wait is a sleep of at most 10
    // ms and the callers loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 10)));
    return true;
}

std::string ServiceProcess::wait_for_line(const std::string& text, int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    for (;;) {
        // The search starts over from the first line, so one printed before the call counts too. A
        // line without its newline is left for a later round.
        std::size_t start = 0;
        for (std::size_t end = out.find('\n'); end != std::string::npos;
             start = end + 1, end = out.find('\n', start)) {
            std::string line = out.substr(start, end - start);
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        long long left = deadline - now_ms();
        if (left <= 0 || !read_some(static_cast<int>(left))) {
            return std::string();
        }
    }
}

bool ServiceProcess::wait_for_error(const std::string& text, int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    while (err.find(text) == std::string::npos) {
        long long left = deadline - now_ms();
        if (left <= 0 || !read_some(static_cast<int>(left))) {
            return false;
        }
    }
    return true;
}

bool ServiceProcess::wait_for_count(const std::string& text, int count, int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    auto seen = [&] {
        int n = 0;
        // Stepping by one character counts overlapping matches: "aa" is seen twice in "aaa".
        for (std::size_t at = out.find(text); at != std::string::npos;
             at = out.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    while (seen() < count) {
        long long left = deadline - now_ms();
        if (left <= 0 || !read_some(static_cast<int>(left))) {
            return false;
        }
    }
    return true;
}

int ServiceProcess::listening_port(const std::string& what) {
    std::string line = wait_for_line("Listening for " + what + " on ");
    std::size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

void ServiceProcess::signal(int number) {
    // The check matters: kill with -1 would signal all processes the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

int ServiceProcess::wait_exit(int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            // With pid_ now -1, read_some returns false once both files are drained, so out and
            // err are complete before the status is returned.
            while (read_some(0)) {
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        long long left = deadline - now_ms();
        if (left <= 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        read_some(static_cast<int>(std::min(left, 50LL)));
    }
}

int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool closed_by_peer(int fd, int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    for (;;) {
        long long left = deadline - now_ms();
        struct pollfd ready = {fd, POLLIN, 0};
        // The deadline covers the whole wait, so a peer that keeps sending does not extend it.
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        char buffer[512];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET)) {
            return true;
        }
        // What the peer said before it closed is passed over.
    }
}

}  // namespace talvo::testing_support
