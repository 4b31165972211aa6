// talvo print --printer through CUPS: a private cupsd with a cups-pdf queue as the default
// destination takes the example chart and a chart of several pages as jobs titled "TALVO
// Output", and the PDFs cups-pdf writes hold the charts. Every failure (no server, a
// server that never answers, no default destination, a refused job, a chart that fails
// half way) exits 1 and leaves no job, no PDF and no text printout behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "cups_server.h"
#include "pdf_readback.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::CupsServer;
using testing_support::example_chart_description;
using testing_support::expect_printed_chart;
using testing_support::kChartTitle;
using testing_support::make_record;
using testing_support::missing_pdf_tools;
using testing_support::multi_page_chart_description;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;

// These come from functions and not from constants of the other source file, so they do not depend
// on the order in which globals of two files are initialised.
const std::string kExampleTemplate = testing_support::example_template();
const std::string kErTemplate = testing_support::sample_template();
// The same message is expected for an unreachable server, a silent one and a server without a
// default destination.
constexpr const char* kNoDefaultPrinter = "talvo: PageSetupDlg failed, error code: 4104\n";

// talvo print RECORD --template TEMPL --out TEXT --printer, in env.
ToolResult print_chart(const std::string& record, const std::string& templ, const std::string& text,
                       std::vector<std::string> env) {
    // env is a copy, so the addition does not reach the caller's list.
    env.push_back("TALVO_INSTALL_DIR=/nonexistent/");
    return run_tool(TALVO_CLI, {"print", record, "--template", templ, "--out", text, "--printer"},
                    env);
}

// A TCP listener on 127.0.0.1 that accepts connections (the kernel does) and never says
// anything.
class SilentListener {
  public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which makes the kernel pick a free one, so
        // parallel test runs do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: listen makes the kernel complete connections without an accept call,
        // and getsockname can report the chosen port only after bind. If a step fails, port_ stays
        // 0.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentListener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    // In network order until ntohs in the constructor; 0 means that nothing is listening, which
    // the test checks before using it.
    int port_ = 0;
};

TEST(PrintOnCups, NoServerOrAServerThatNeverAnswers) {
    TempDir dir;
    std::string record =
        make_record(dir.path().string(), kExampleTemplate, example_chart_description(), "record");
    std::string text = dir.file("chart.txt");
    // Lives until the end of the test, so the port still takes connections when the second case
    // runs.
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    struct Case {
        const char* name;
        // The value for CUPS_SERVER, which may be the path of a socket or a host and port; the
        // first case names a socket that was never created.
        std::string server;
    };
    const Case cases[] = {
        {"no server", dir.file("no-such.sock")},
        {"a server that never answers", "127.0.0.1:" + std::to_string(silent.port())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = std::chrono::steady_clock::now();
        ToolResult printed = print_chart(record, kExampleTemplate, text,
                                         {"CUPS_SERVER=" + c.server, "TALVO_PRINT_TO_PDF="});
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(printed.status, 1);
        EXPECT_EQ(printed.err, kNoDefaultPrinter);
        // The silent server never closes the connection, so the program has to give up by itself;
        // the limit catches one that waits on.
        EXPECT_LT(took.count(), 10.0);
        EXPECT_FALSE(fs::exists(text));
    }
}

class PrintOnCupsServer : public ::testing::Test {
  protected:
    // Programs are checked before the server is started, and the skip in SetUp keeps the test body
    // from running. A server that fails to start although its programs are there is a failure and
    // not a skip.
    void SetUp() override {
        std::string missing = CupsServer::missing();
        if (missing.empty()) {
            missing = missing_pdf_tools();
        }
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
    }

    std::string record(const std::string& templ, const std::string& description,
                       const std::string& name) {
        return make_record(dir_.path().string(), templ, description, name);
    }

    TempDir dir_;
    CupsServer server_;
};

TEST_F(PrintOnCupsServer, ChartsPrintOnTheDefaultDestination) {
    std::string error;
    // The queue must exist as the default before the first print, since print_chart names no
    // printer.
    ASSERT_TRUE(server_.add_pdf_queue(true, &error)) << error;
    struct Case {
        const char* name;
        std::string templ;
        std::string description;
        // A lower bound, because the exact number of pages depends on how the text is laid out.
        int min_pages;
    };
    const Case cases[] = {
        {"example", kExampleTemplate, example_chart_description(), 1},
        {"several pages", kErTemplate, multi_page_chart_description(), 3},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) {
        // The case name also names the chart, record and printout files, which keeps the files of
        // the two cases apart in the shared directory.
        std::string text = dir_.file(std::string(c.name) + ".txt");
        ToolResult printed =
            print_chart(record(c.templ, c.description, c.name), c.templ, text, server_.env());
        ASSERT_EQ(printed.status, 0) << c.name << ": " << printed.err;
        EXPECT_EQ(printed.out, "printout: " + text + "\nprinted on the printer\n");
        texts.push_back(text);
    }
    // The program returns once the job is handed over, while cups-pdf writes the file later, so
    // the PDFs can be looked at only after this wait.
    std::vector<int> jobs = server_.wait_for_jobs(120);
    // One job for each case. The loop pairs jobs[i] with cases[i] and texts[i], so it relies on
    // the jobs being listed in the order they were sent.
    ASSERT_EQ(jobs.size(), 2u) << server_.all_jobs();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // cups-pdf names the file after the job's title, "TALVO Output".
        std::string pdf = server_.job_pdf(jobs[i]);
        // Stops here when the file is missing, as the readback would only report a series of
        // failed tools.
        ASSERT_TRUE(fs::exists(pdf)) << pdf;
        int pages = expect_printed_chart(pdf, read_file(texts[i]), kChartTitle);
        EXPECT_GE(pages, cases[i].min_pages);
    }
}

// Takes one server through three failures in turn, each needing the state left by the step before:
// no queue, a queue that refuses jobs, then a working queue with a chart that cannot be printed.
// What was left behind is checked once, after the last.
TEST_F(PrintOnCupsServer, FailuresLeaveNoJobAndNoPdf) {
    std::string good = record(kExampleTemplate, example_chart_description(), "good");
    std::string beyond = example_chart_description();
    // 19 is the length of the text replaced. Charting with complaint 9 still succeeds and gives a
    // record; only printing it fails.
    beyond.replace(beyond.find("CHIEF COMPLAINT = 1"), 19, "CHIEF COMPLAINT = 9");
    std::string failing = record(kExampleTemplate, beyond, "failing");
    std::string text = dir_.file("chart.txt");
    std::string error;

    // No queue yet: no default destination.
    ToolResult no_default = print_chart(good, kExampleTemplate, text, server_.env());
    EXPECT_EQ(no_default.status, 1);
    EXPECT_EQ(no_default.err, kNoDefaultPrinter);

    ASSERT_TRUE(server_.add_pdf_queue(true, &error)) << error;
    // The queue stays the default destination but takes no jobs, so the failure moves from finding
    // a printer to handing over the job.
    ASSERT_EQ(server_.run("cupsreject", {"PDF"}).status, 0);
    ToolResult refused = print_chart(good, kExampleTemplate, text, server_.env());
    EXPECT_EQ(refused.status, 1);
    // Only the beginning is compared, since the reason that follows is the print system's own
    // text.
    EXPECT_EQ(refused.err.rfind("talvo: Couldn't print on PDF: the job was refused: ", 0), 0u)
        << refused.err;
    EXPECT_EQ(refused.out, "");

    // The queue accepts again, so the next failure can come only from the chart.
    ASSERT_EQ(server_.run("cupsaccept", {"PDF"}).status, 0);
    ToolResult half_way = print_chart(failing, kExampleTemplate, text, server_.env());
    EXPECT_EQ(half_way.status, 1);
    EXPECT_NE(half_way.err.find("NULL catrec"), std::string::npos) << half_way.err;

    // Gives a job sent by mistake time to show up and write its PDF; checking at once could miss
    // it.
    server_.wait_for_jobs(10);
    EXPECT_EQ(server_.all_jobs(), "");
    EXPECT_TRUE(server_.job_pdfs().empty());
    // All three runs were given this same path for the text printout.
    EXPECT_FALSE(fs::exists(text));
}

}  // namespace
}  // namespace talvo
