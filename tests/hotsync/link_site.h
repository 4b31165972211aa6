// HotSyncs over a real link for the tests: talvo-hotsync serving a loopback port chosen by
// the kernel (or a pseudo-terminal), and talvo-handheld playing the handheld from its folder.
// A NullModem joins two pseudo-terminals as a cable joins two serial ports, so that each side
// opens a tty of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "hotsync/hotsync_site.h"
#include "platform/unique_fd.h"

namespace talvo::testing_support {

// talvo-hotsync as a service in the background, its output in files of the site.
class HotSyncService {
  public:
    HotSyncService(HotSyncSite& site, std::vector<std::string> args,
                   std::vector<std::string> env = {})
        : out_path_(site.root + "/service-" + std::to_string(++count()) + ".out"),
          err_path_(out_path_.substr(0, out_path_.size() - 4) + ".err") {
        env.insert(env.begin(), {"TALVO_INSTALL_DIR=" + site.install, "TALVO_HANDHELD=",
                                 "TALVO_ANSWERS=", "TALVO_PRINT_TO_PDF=" + site.pdfs});
        pid_ = start_tool_logged(TALVO_HOTSYNC, args, env, out_path_, err_path_);
    }
    ~HotSyncService() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The port of the first listener, once the service says it listens (0 after 20 s).
    int port() {
        static const std::regex listening(R"(Listening for .* on \S+:(\d+))");
        for (int waited = 0; waited < 2000; ++waited) {
            std::smatch found;
            const std::string text = out();
            if (std::regex_search(text, found, listening)) {
                return std::stoi(found[1].str());
            }
            if (exited()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the service does not listen:\n" << out() << err();
        return 0;
    }

    // Waits up to 30 s for text in the service's output.
    void wait_for(const std::string& text) {
        for (int waited = 0; waited < 3000; ++waited) {
            if (out().find(text) != std::string::npos) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the service never said " << text << ":\n" << out() << err();
    }

    // Waits up to 30 s for text to stand count times in the service's output.
    void wait_for_count(const std::string& text, int count) {
        for (int waited = 0; waited < 3000; ++waited) {
            if (count_of(out(), text) >= count) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the service said " << text << " fewer than " << count << " times:\n"
                      << out() << err();
    }

    // Waits up to seconds for the service to end by itself; its exit status, or -1.
    int wait(int seconds) {
        for (int waited = 0; waited < seconds * 100; ++waited) {
            if (exited()) {
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Asks the service to stop (SIGTERM) and waits for it; its exit status, or -1.
    int stop(int seconds = 30) {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
        }
        return wait(seconds);
    }

    std::string out() const { return read_file(out_path_); }
    std::string err() const { return read_file(err_path_); }

  private:
    static int& count() {
        static int n = 0;
        return n;
    }
    bool exited() {
        if (pid_ <= 0) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        return false;
    }

    std::string out_path_;
    std::string err_path_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// Two pseudo-terminals joined: what is written to one's tty is read from the other's.
class NullModem {
  public:
    NullModem() {
        for (End& end : ends_) {
            int master = -1;
            int slave = -1;
            EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            end.master = UniqueFd(master);
            end.slave = UniqueFd(slave);  // held open, so the line stays up between syncs
            end.path = ::ttyname(slave);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        }
        relay_ = std::thread([this] { relay(); });
    }
    ~NullModem() {
        stop_ = true;
        relay_.join();
    }
    const std::string& desktop_tty() const { return ends_[0].path; }
    const std::string& handheld_tty() const { return ends_[1].path; }

  private:
    struct End {
        UniqueFd master;
        UniqueFd slave;
        std::string path;
    };
    void relay() {
        char buffer[4096];
        while (!stop_) {
            struct pollfd fds[2] = {{ends_[0].master.get(), POLLIN, 0},
                                    {ends_[1].master.get(), POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & POLLIN) == 0) {
                    continue;
                }
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                for (ssize_t done = 0; n > 0 && done < n && !stop_;) {
                    ssize_t w = ::write(ends_[1 - i].master.get(), buffer + done,
                                        static_cast<std::size_t>(n - done));
                    if (w > 0) {
                        done += w;
                    } else {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
            }
        }
    }
    End ends_[2];
    std::atomic<bool> stop_{false};
    std::thread relay_;
};

// One HotSync played by talvo-handheld from dir over link (its options: "--net",
// "127.0.0.1:PORT" and the like).
inline ToolResult handheld_hotsync(const std::string& dir, const std::vector<std::string>& link,
                                   const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"hotsync", dir};
    args.insert(args.end(), link.begin(), link.end());
    return run_tool(TALVO_HANDHELD_CLI, args, env, 120);
}

}  // namespace talvo::testing_support
