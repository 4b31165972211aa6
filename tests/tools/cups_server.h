// A private CUPS scheduler for tests: /usr/sbin/cupsd in the foreground, with its own
// configuration, spool, cache, state and logs in a temporary directory and a listening
// socket there, so that the machine's own scheduler is neither used nor changed. It dies
// with the test process. Its cups-pdf queue writes its PDFs, spool files and log in that
// directory too (through a cups-pdf instance file in /etc/cups, there for the server's life).
// Queues are added with lpadmin; jobs are waited for with lpstat. Needs root (cupsd and the
// cups-pdf backend run as root).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/test_support.h"

namespace talvo::testing_support {

class CupsServer {
  public:
    // Why a private scheduler with a cups-pdf queue cannot run here (a program or file
    // missing, not root); empty when it can.
    static std::string missing();

    CupsServer() = default;
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;
    // Stops the scheduler by its process id and removes its cups-pdf instance file; the
    // PDFs go with the temporary directory.
    ~CupsServer();

    // Starts cupsd and waits until lpstat says it is running. False with the reason.
    bool start(std::string* error);
    // The environment that points libcups and the CUPS tools at this scheduler.
    std::vector<std::string> env() const;
    // Runs a CUPS tool (lpadmin, lpstat, cupsreject, ...) against this scheduler.
    ToolResult run(const std::string& tool, const std::vector<std::string>& args) const;
    // Adds the cups-pdf queue "PDF" with Letter pages, the job title as file name, and
    // text kept as text; make_default makes it the default destination.
    bool add_pdf_queue(bool make_default, std::string* error) const;

    // Waits up to seconds until no job is pending or printing; the ids of the completed
    // jobs, in order.
    std::vector<int> wait_for_jobs(double seconds) const;
    // Every job the scheduler knows, in any state (lpstat output).
    std::string all_jobs() const;
    // The file cups-pdf writes for job id of the title "TALVO Output".
    std::string job_pdf(int id) const;
    // The PDFs cups-pdf wrote for this scheduler's jobs so far.
    std::vector<std::string> job_pdfs() const;

  private:
    TempDir dir_;
    std::string socket_;
    std::string pdf_dir_;
    std::string instance_;  // the cups-pdf instance of the queue (cups-pdf:/INSTANCE)
    int first_job_ = 0;
    pid_t pid_ = -1;
};

}  // namespace talvo::testing_support
