/*
 * Sets up a cupsd of its own as a child process and lets tests print PDFs through it. start()
 * fills the temporary directory, writes the configuration files, forks the daemon and polls until
 * it answers; add_pdf_queue() then ties a queue to the cups-pdf instance file. The socket path,
 * instance name, first job id and process id set by start() are what the other methods work from,
 * so it has to succeed before a queue is added or jobs are waited for. The destructor undoes it in
 * reverse: first the process, then the file in /etc/cups.
 */
#include "cups_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pdf_readback.h"

namespace talvo::testing_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kCupsPdfConf = "/etc/cups/cups-pdf.conf";
constexpr const char* kCupsPdfConfDir = "/etc/cups";
// missing() checks this path, while add_pdf_queue() names the same PPD as lsb/usr/cups-pdf/...,
// since CUPS lists /usr/share/ppd under the prefix lsb/usr.
constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// Job ids of one scheduler lie in a block of their own, so that schedulers of tests that
// run side by side never name the same cups-pdf file.
constexpr int kJobBlock = 100;

// cups-pdf reads its settings only from /etc/cups: a queue whose device is cups-pdf:/NAME
// uses cups-pdf-NAME.conf there. Each server's instance names its own folder, so the
// instance file is all it puts outside that folder, and it is removed with the server.
constexpr const char* kInstancePrefix = "talvo-test-";

std::string instance_conf(const std::string& instance) {
    return std::string(kCupsPdfConfDir) + "/cups-pdf-" + instance + ".conf";
}

// Instance files of servers whose folder is gone (a test killed before its clean-up).
void remove_stale_instances() {
    std::error_code ec;
    // With the error_code a folder that cannot be opened gives an end iterator, so the loop body
    // does not run.
    for (const auto& entry : fs::directory_iterator(kCupsPdfConfDir, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(std::string("cups-pdf-") + kInstancePrefix, 0) != 0) {
            continue;
        }
        std::ifstream conf(entry.path());
        std::string line;
        while (std::getline(conf, line)) {
            // For "Out /tmp/talvo-test-ab/pdf", substr(4) is the folder. It exists as long as its
            // server's temporary directory does, so files of servers still running are kept.
            if (line.rfind("Out ", 0) == 0 && !fs::exists(line.substr(4))) {
                fs::remove(entry.path(), ec);
                break;
            }
        }
    }
}

void sleep_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

std::string CupsServer::missing() {
    for (const char* file : {kCupsd, kBackend, kCupsPdfConf, kPpd}) {
        if (!fs::exists(file)) {
            return std::string(file) +
                   " is missing (Debian packages cups, printer-driver-cups-pdf)";
        }
    }
    for (const char* tool : {"lpadmin", "lpstat", "cupsreject", "cupsaccept"}) {
        if (find_program(tool).empty()) {
            return std::string(tool) + " is not installed (Debian package cups-client)";
        }
    }
    if (::geteuid() != 0) {
        return "a private cupsd with the cups-pdf backend needs root";
    }
    return std::string();
}

bool CupsServer::start(std::string* error) {
    std::string root = dir_.path().string();
    // Filters run as lp and must reach the spool below this directory.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd"}) {
        fs::create_directories(dir_.path() / sub);
    }
    socket_ = root + "/cups.sock";
    // cups-pdf writes the PDFs, its spool files and its log here, never in a home folder.
    pdf_dir_ = root + "/pdf";
    // These folders come before the instance file: another test process sweeping stale instances
    // would delete a file whose Out folder does not exist yet.
    for (const char* sub : {"pdf", "cups-pdf-spool"}) {
        fs::create_directories(dir_.path() / sub);
    }
    remove_stale_instances();
    instance_ = dir_.path().filename().string();  // talvo-test-XXXXXX
    // The "Out " line is what remove_stale_instances() looks for. Out and AnonDirName are the same
    // folder, so job_pdf() needs only one place for named and anonymous users.
    write_file(instance_conf(instance_), "Out " + pdf_dir_ + "\nAnonDirName " + pdf_dir_ +
                                             "\nSpool " + root + "/cups-pdf-spool\nLogdir " + root +
                                             "/log\nGrp lpadmin\nDecodeHexStrings 1\n");

    write_file(root + "/cupsd.conf",
               "Listen " + socket_ +
                   "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                   "</Policy>\n");
    write_file(root + "/cups-files.conf",
               "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root +
                   "/cache\nStateDir " + root + "/state\nTempDir " + root +
                   "/spool/tmp\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                   "/log/access_log\nPageLog " + root +
                   "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n");
    // The first job id: a block no earlier job file of cups-pdf uses.
    first_job_ = 1000 + (static_cast<int>(::getpid()) % 5000) * kJobBlock;
    // Process id 12345 gives 1000 + 2345 * 100 = 235500, so the block is 235500 to 235599; one
    // file found in it moves the start to 235600.
    for (int tries = 0; tries < 100; ++tries, first_job_ += kJobBlock) {
        bool used = false;
        for (int id = first_job_; id < first_job_ + kJobBlock && !used; ++id) {
            used = fs::exists(job_pdf(id));
        }
        if (!used) {
            break;
        }
    }
    // Written before the fork because cupsd takes its next job id from this cache as it starts;
    // job_pdfs() searches from the same number.
    write_file(root + "/cache/job.cache", "NextJobId " + std::to_string(first_job_) + "\n");

    std::string log = root + "/log/cupsd.out";
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The scheduler ends with the test, however the test ends (a sanitizer's abort too).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that case.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        // The -f below keeps cupsd in the foreground, so pid_ is the scheduler itself, which
        // waitpid and kill rely on. A failed exec exits with 127 and is noticed by the polling
        // loop.
        std::string conf = root + "/cupsd.conf";
        std::string files = root + "/cups-files.conf";
        ::execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        if (run("lpstat", {"-r"}).out.find("scheduler is running") != std::string::npos) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped here, so its id may be reused; -1 keeps the destructor from
            // signalling a stranger.
            pid_ = -1;
            break;
        }
        sleep_seconds(0.1);
    }
    *error = "cupsd did not start: " + read_file(log) + read_file(root + "/log/error_log");
    return false;
}

CupsServer::~CupsServer() {
    // The test also matters because kill with -1 would signal every process it may reach.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            sleep_seconds(0.05);
        }
        // A child already reaped by the loop makes waitpid return -1, not 0, so SIGKILL goes only
        // to one still running after about five seconds.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    std::error_code ec;
    if (!instance_.empty()) {
        fs::remove(instance_conf(instance_), ec);
    }
}

std::vector<std::string> CupsServer::env() const {
    return {"CUPS_SERVER=" + socket_, "TALVO_PRINT_TO_PDF="};
}

ToolResult CupsServer::run(const std::string& tool, const std::vector<std::string>& args) const {
    return run_tool(find_program(tool), args, env());
}

bool CupsServer::add_pdf_queue(bool make_default, std::string* error) const {
    // The device URI selects the instance file written by start(). -E must follow -p to enable the
    // queue; before it, it would ask for encryption. The file name built in job_pdf() depends on
    // TitlePref and Label.
    ToolResult added =
        run("lpadmin", {"-p", "PDF", "-v", "cups-pdf:/" + instance_, "-E", "-m",
                        "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd", "-o", "PageSize=Letter", "-o",
                        "TitlePref=1", "-o", "Label=2", "-o", "pdftops-renderer-default=pdftops"});
    if (added.status != 0) {
        *error = "lpadmin -p PDF: " + added.err;
        return false;
    }
    if (make_default) {
        ToolResult made_default = run("lpadmin", {"-d", "PDF"});
        if (made_default.status != 0) {
            *error = "lpadmin -d PDF: " + made_default.err;
            return false;
        }
    }
    return true;
}

std::vector<int> CupsServer::wait_for_jobs(double seconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // lpstat -o lists unfinished jobs, so empty output ends the wait. Submit jobs first; on
    // timeout the ids completed so far are returned without an error.
    while (std::chrono::steady_clock::now() < end && !run("lpstat", {"-o", "PDF"}).out.empty()) {
        sleep_seconds(0.2);
    }
    std::vector<int> ids;
    std::stringstream lines(run("lpstat", {"-W", "completed", "-o", "PDF"}).out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("PDF-", 0) == 0) {
            // "PDF-235500 root ..." yields 235500, as atoi stops at the space.
            ids.push_back(std::atoi(line.c_str() + 4));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string CupsServer::all_jobs() const {
    return run("lpstat", {"-W", "all", "-o"}).out;
}

std::string CupsServer::job_pdf(int id) const {
    return pdf_dir_ + "/TALVO_Output-job_" + std::to_string(id) + ".pdf";
}

std::vector<std::string> CupsServer::job_pdfs() const {
    std::vector<std::string> found;
    // Before start() first_job_ is 0 and the result is empty. Jobs beyond the block of 100 ids are
    // not looked for.
    for (int id = first_job_; first_job_ > 0 && id < first_job_ + kJobBlock; ++id) {
        if (fs::exists(job_pdf(id))) {
            found.push_back(job_pdf(id));
        }
    }
    return found;
}

}  // namespace talvo::testing_support
