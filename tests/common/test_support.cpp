#include "common/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

ScriptedMessageBox* g_box = nullptr;

std::string slurp_fd(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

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
    g_box = box.get();
    install_message_box_ui(std::move(box));
}

ScriptedMessageBox& scripted_box() {
    return *g_box;
}

MessageBoxAnswer ScriptedMessageBox::show(const char* caption, const char* text,
                                          MessageBoxStyle style) {
    shown.push_back({caption, text, style});
    if (style != MessageBoxStyle::yesno_question) {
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
    std::string pattern = (std::filesystem::temp_directory_path() / "talvo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return (path_ / name).string();
}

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

ToolResult run_tool(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, STDIN_FILENO);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        for (const std::string& assignment : env) {
            ::putenv(const_cast<char*>(assignment.c_str()));
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ToolResult result;
    // Small outputs only: read stderr after stdout.
    result.out = slurp_fd(out_pipe[0]);
    result.err = slurp_fd(err_pipe[0]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace talvo::testing_support
