/*
 * Gives each test a known process state, scratch files, scripted answers to message boxes and
 * child processes that cannot run for ever. The three functions that start a tool fork and share
 * exec_tool for the child's side; they differ in where the output goes and in who waits for the
 * process. The scripted box is reached through one file-wide pointer, which reset_process_state
 * must set before scripted_box is called.
 */
#include "common/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "printout/vbuffer.h"
#include "support/config.h"
#include "support/failure.h"
#include "support/file_helpers.h"
#include "support/scramble.h"
#include "support/trace.h"
#include "templates/template_registry.h"

namespace talvo::testing_support {
namespace {

// Does not own the box; null until the first reset, and pointed at a new box by each later one.
ScriptedMessageBox* g_box = nullptr;

}  // namespace

void reset_process_state() {
    reset_trace_state();
    reset_failure_state();
    reset_scramble_state();
    reset_template_registry();
    reset_config_state();
    reset_file_scan_state();
    reset_vbuffer();
    auto box = std::make_unique<ScriptedMessageBox>();
    // Taken before the move below, which leaves the unique_ptr empty.
    g_box = box.get();
    install_message_box_ui(std::move(box));
}

ScriptedMessageBox& scripted_box() {
    return *g_box;
}

MessageBoxAnswer ScriptedMessageBox::show(const char* caption, const char* text,
                                          MessageBoxStyle style) {
    // Recorded before any answer is chosen, so a question that finds the queue empty is still
    // listed. With answers {true, false}, three questions give yes, no, no; a box that asks
    // nothing returns ok and uses up no answer.
    shown.push_back({caption, text, style});
    if (!is_question(style)) {
        return MessageBoxAnswer::ok;
    }
    if (answers.empty()) {
        return MessageBoxAnswer::no;
    }
    bool yes = answers.front();
    answers.erase(answers.begin());
    return yes ? MessageBoxAnswer::yes : MessageBoxAnswer::no;
}

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "talvo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return (path_ / name).string();
}

// umask sets the new mask and returns the old one in a single call. The mask belongs to the whole
// process, so nested objects must end in reverse order, as scopes do.
ScopedUmask::ScopedUmask(unsigned mask) : old_(::umask(static_cast<mode_t>(mask))) {}
ScopedUmask::~ScopedUmask() {
    ::umask(static_cast<mode_t>(old_));
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

namespace {

// The child's side of a tool run: its standard streams, environment and time limit, then
// the program.
[[noreturn]] void exec_tool(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, int out_fd, int err_fd,
                            unsigned time_limit_seconds, pid_t parent) {
    // A group of its own, so that whatever it starts is killed with it past its time; and
    // it dies with the test, which a time limit of the test's own may end.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after the prctl call. If it died earlier,
    // the child already has another parent, and this comparison catches that.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // A tool that reads standard input meets end of file at once.
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, STDIN_FILENO);
    // putenv keeps the pointer instead of copying, which is fine here: the strings live until
    // execv replaces the process.
    for (const std::string& assignment : env) {
        ::putenv(const_cast<char*>(assignment.c_str()));
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // execv finds the end of the arguments by this null. The alarm set next survives execv, so it
    // runs against the tool itself.
    argv.push_back(nullptr);
    // A tool that hangs is ended by SIGALRM, so no test waits for ever.
    ::alarm(time_limit_seconds);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

ToolResult run_tool(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, unsigned time_limit_seconds) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec drops the original pipe ends in the tool; the copies made by dup2 lack the
    // flag and stay open as its output streams.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Read before the fork, so the child has the true parent's id to compare with.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        exec_tool(program, args, env, out_pipe[1], err_pipe[1], time_limit_seconds, parent);
    }
    ::setpgid(pid, pid);  // as the child does, whichever runs first
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ToolResult result;
    // SIGALRM ends the tool at its limit; its group is killed a little later, when the
    // output is still open then.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(time_limit_seconds) + std::chrono::seconds(5);
    bool killed = false;
    // Both streams are read as they come, so a tool that says much on either never blocks.
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts streams that have not reached end of file. That end can arrive only because the
    // parent closed its own copies of the write ends above.
    int open_streams = 2;
    while (open_streams > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Past the deadline poll is skipped and 0 stands for a timeout. With a limit of 300 s that
        // is 305 s after the start.
        int ready = left.count() > 0 ? ::poll(fds, 2, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            ::kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed stream has fd -1, which poll ignores. A hang-up still leads to a read,
            // since the pipe may hold unread output; only a read of 0 bytes or a real error closes
            // it.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    // Finds something to close only when the loop was left by the kill.
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit with code 3 gives 3; an end by signal, SIGALRM included, gives -1. A kill also
    // gives -1 even if the tool itself had exited normally while a process it started held the
    // output open.
    result.status = WIFEXITED(status) && !killed ? WEXITSTATUS(status) : -1;
    if (killed) {
        result.err += "\n[run_tool: " + program + " killed after " +
                      std::to_string(time_limit_seconds) + " s]\n";
    }
    return result;
}

pid_t start_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // One descriptor serves both streams, as exec_tool duplicates it onto each.
        int devnull = ::open("/dev/null", O_WRONLY);
        exec_tool(program, args, env, devnull, devnull, kToolTimeLimitSeconds, parent);
    }
    return pid;
}

pid_t start_tool_logged(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& out_path,
                        const std::string& err_path) {
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Append mode puts each write at the current end of the file, so writers sharing a log do
        // not overwrite one another; truncation drops what an earlier run left.
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        exec_tool(program, args, env, out, err, kToolTimeLimitSeconds, parent);
    }
    return pid;
}

}  // namespace talvo::testing_support
