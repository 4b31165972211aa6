// Helpers for tests: temporary directories, whole-file reads and writes, the scripted
// message box, catching failures by message, and running the talvo tool.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/status.h"

namespace talvo::testing_support {

// Resets trace, failure and scramble state and installs a fresh scripted message box.
void reset_process_state();

// A fresh directory under the system temporary directory, removed with its content.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // path() / name as a string.
    std::string file(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// Sets the process's file-creation mask for the life of the object.
class ScopedUmask {
  public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    unsigned old_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// One message box shown through the scripted implementation.
struct ShownBox {
    std::string caption;
    std::string text;
    MessageBoxStyle style;
};

// Records every box shown and answers questions from a queue (No when it runs out).
class ScriptedMessageBox : public MessageBoxUi {
  public:
    MessageBoxAnswer show(const char* caption, const char* text, MessageBoxStyle style) override;
    std::vector<ShownBox> shown;
    std::vector<bool> answers;  // consumed from the front
};
// The scripted box installed for the current test.
ScriptedMessageBox& scripted_box();

// The message of the Anassertion_failure that fn throws, or "<no failure>".
template <typename Fn>
std::string assertion_message(Fn&& fn);
// The message of the Anexception that fn throws, or "<no failure>".
template <typename Fn>
std::string exception_message(Fn&& fn);

// Runs the talvo tool with arguments (and optional standard input text); gives the exit
// status and what it printed.
struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs the tool in a process group of its own, reading its standard output and error
// together as they come. A tool still running after time_limit_seconds is ended by SIGALRM,
// and a few seconds later (should it or a process it started still hold the output open)
// its whole process group is killed: status -1, and err says so.
inline constexpr unsigned kToolTimeLimitSeconds = 300;
ToolResult run_tool(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {},
                    unsigned time_limit_seconds = kToolTimeLimitSeconds);
// Starts the tool with its output thrown away and returns its process id at once; the caller
// waits for it (waitpid) or kills it. The same time limit holds.
pid_t start_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});
// The same with its standard output and error going to the files out_path and err_path.
pid_t start_tool_logged(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& out_path,
                        const std::string& err_path);

// The environment of a tool run that must not find any configuration: UTC times and an
// install directory that does not exist.
inline const std::vector<std::string> kNoConfigurationEnv = {
    "TZ=UTC", "TALVO_INSTALL_DIR=/nonexistent/talvo/"};

// Passes when status is a success; else fails with its message.
inline ::testing::AssertionResult succeeded(const Status& status) {
    if (status) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << status.message();
}

}  // namespace talvo::testing_support

#include "support/failure.h"

namespace talvo::testing_support {

template <typename Fn>
std::string assertion_message(Fn&& fn) {
    try {
        fn();
    } catch (const Anassertion_failure& failure) {
        return failure.message;
    }
    return "<no failure>";
}

template <typename Fn>
std::string exception_message(Fn&& fn) {
    try {
        fn();
    } catch (const Anexception& failure) {
        return failure.message;
    }
    return "<no failure>";
}

}  // namespace talvo::testing_support
