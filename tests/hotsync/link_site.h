// HotSyncs over a real link for the tests: the service's environment for a site, talvo-handheld
// playing the handheld from its folder, and a NullModem that joins two pseudo-terminals as a
// cable joins two serial ports, so that each side opens a tty of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "hotsync/hotsync_site.h"
#include "platform/unique_fd.h"

namespace talvo::testing_support {

// The environment of a service for site: its installation, PDF files for printing, and no
// answers unless extra gives them.
inline std::vector<std::string> service_env(const HotSyncSite& site,
                                            const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = {"TALVO_INSTALL_DIR=" + site.install, "TALVO_HANDHELD=",
                                    "TALVO_ANSWERS=", "TALVO_PRINT_TO_PDF=" + site.pdfs};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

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
