// talvo print --printer honours the printing settings of voskari.ini: PdfDir writes the
// chart there as a PDF (no TALVO_PRINT_TO_PDF needed), PaperSize gives Letter or A4 pages
// (read back with pdfinfo), an unknown PaperSize and an unknown PrinterName are refused
// naming them and leave nothing behind. CUPS is a socket that does not exist or a private
// cupsd; no test reaches a real printer.
#include <gtest/gtest.h>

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
using testing_support::kA4PageSize;
using testing_support::kChartTitle;
using testing_support::kLetterPageSize;
using testing_support::make_record;
using testing_support::missing_pdf_tools;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

const std::string kExampleTemplate = testing_support::example_template();

// An install directory with voskari.ini, a record of the example chart and a PDF folder.
class PrintWithSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string missing = missing_pdf_tools();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        fs::create_directory(pdf_dir_);
        record_ = make_record(dir_.path().string(), kExampleTemplate, example_chart_description(),
                              "record");
    }

    void write_ini(const std::string& lines) {
        write_file(dir_.file("voskari.ini"), "[VOSKARI]\n" + lines);
    }
    // talvo print RECORD --template T --out TEXT --printer, with this install directory.
    ToolResult print(std::vector<std::string> env = {}) {
        // No PDF switch unless the test sets one: the configuration decides.
        env.insert(env.begin(),
                   {"TALVO_INSTALL_DIR=" + dir_.path().string() + "/", "TALVO_PRINT_TO_PDF="});
        return run_tool(
            TALVO_CLI,
            {"print", record_, "--template", kExampleTemplate, "--out", text_, "--printer"}, env);
    }
    std::vector<std::string> files_in(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir dir_;
    std::string pdf_dir_ = dir_.file("pdf");
    std::string text_ = dir_.file("chart.txt");
    std::string record_;
};

// PdfDir, with or without its trailing '/', takes the chart on the paper PaperSize names.
TEST_F(PrintWithSettings, PdfDirTakesTheChartOnThePaperChosen) {
    struct Case {
        std::string lines;
        const char* page_size;
    };
    const Case cases[] = {
        {"PdfDir=" + pdf_dir_ + "\n", kLetterPageSize},
        {"PdfDir=" + pdf_dir_ + "/\nPaperSize=Letter\n", kLetterPageSize},
        {"PdfDir=" + pdf_dir_ + "\nPaperSize=A4\n", kA4PageSize},
        {"PaperSize=a4\nPdfDir=" + pdf_dir_ + "/\nPrinterName=never-asked\n", kA4PageSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        fs::remove_all(pdf_dir_);
        fs::create_directory(pdf_dir_);
        write_ini(c.lines);
        ToolResult printed = print();
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(printed.out, "printout: " + text_ + "\nprinted on the printer\n");
        ASSERT_EQ(files_in(pdf_dir_), std::vector<std::string>{"record.pdf"});
        expect_printed_chart(pdf_dir_ + "/record.pdf", read_file(text_), kChartTitle, c.page_size);
    }
}

// TALVO_PRINT_TO_PDF still wins over PdfDir.
TEST_F(PrintWithSettings, ThePdfSwitchOverridesPdfDir) {
    std::string switched = dir_.file("switched");
    fs::create_directory(switched);
    write_ini("PdfDir=" + pdf_dir_ + "/\n");
    ToolResult printed = print({"TALVO_PRINT_TO_PDF=" + switched});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(files_in(switched), std::vector<std::string>{"record.pdf"});
    EXPECT_TRUE(files_in(pdf_dir_).empty());
}

// A setting that cannot be printed with is refused, named, and nothing is left: no PDF, no
// text printout. CUPS is a socket that does not exist.
TEST_F(PrintWithSettings, UnusableSettingsAreRefusedNamingThem) {
    std::string no_server = dir_.file("no-such.sock");
    struct Case {
        std::string lines;
        std::string message;  // the whole message, or its start before the system's reason
    };
    const Case cases[] = {
        {"PdfDir=" + pdf_dir_ + "\nPaperSize=Legal\n",
         "talvo: Couldn't initialize printer: unknown PaperSize \"Legal\" in voskari.ini (Letter "
         "or A4)\n"},
        {"PaperSize=A3\n",
         "talvo: Couldn't initialize printer: unknown PaperSize \"A3\" in voskari.ini (Letter or "
         "A4)\n"},
        {"PrinterName=ward-3\n",
         "talvo: Couldn't initialize printer ward-3: cannot connect to the CUPS server " +
             no_server + ": "},
        {"PdfDir=" + dir_.file("missing") + "\n",
         "talvo: Couldn't initialize printer " + dir_.file("missing") +
             "/: " + dir_.file("missing") + "/ is not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        write_ini(c.lines);
        ToolResult printed = print({"CUPS_SERVER=" + no_server});
        EXPECT_EQ(printed.status, 1);
        if (c.message.back() == '\n') {
            EXPECT_EQ(printed.err, c.message);
        } else {
            // The system's reason follows, in its own words, on the same line.
            EXPECT_EQ(printed.err.rfind(c.message, 0), 0u) << printed.err;
            EXPECT_EQ(printed.err.find('\n'), printed.err.size() - 1) << printed.err;
        }
        EXPECT_EQ(printed.out, "");
        EXPECT_TRUE(files_in(pdf_dir_).empty());
        EXPECT_FALSE(fs::exists(text_));
    }
}

// Against a private cupsd whose only queue is not the default: PrinterName chooses it and the
// job is sent with the paper's media; a name the server does not know is refused naming it
// and CUPS's reason, and leaves no job.
class PrintSettingsOnCups : public PrintWithSettings {
  protected:
    void SetUp() override {
        PrintWithSettings::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::string missing = CupsServer::missing();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
        ASSERT_TRUE(server_.add_pdf_queue(false, &error)) << error;
    }

    CupsServer server_;
};

TEST_F(PrintSettingsOnCups, PrinterNameChoosesTheQueueAndPaperSizeItsMedia) {
    struct Case {
        const char* lines;
        const char* page_size;
    };
    const Case cases[] = {
        {"PrinterName=PDF\nPaperSize=A4\n", kA4PageSize},
        {"PrinterName=PDF\n", kLetterPageSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        write_ini(c.lines);
        ToolResult printed = print(server_.env());
        ASSERT_EQ(printed.status, 0) << printed.err;
        std::vector<int> jobs = server_.wait_for_jobs(120);
        ASSERT_FALSE(jobs.empty()) << server_.all_jobs();
        std::string pdf = server_.job_pdf(jobs.back());
        ASSERT_TRUE(fs::exists(pdf)) << pdf;
        expect_printed_chart(pdf, read_file(text_), kChartTitle, c.page_size);
    }
}

TEST_F(PrintSettingsOnCups, AnUnknownPrinterNameIsRefusedNamingIt) {
    write_ini("PrinterName=ward-3\n");
    ToolResult printed = print(server_.env());
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(printed.err.rfind("talvo: Couldn't initialize printer ward-3: no destination ward-3 "
                                "on the CUPS server ",
                                0),
              0u)
        << printed.err;
    EXPECT_EQ(printed.out, "");
    EXPECT_FALSE(fs::exists(text_));
    server_.wait_for_jobs(10);
    EXPECT_EQ(server_.all_jobs(), "");
}

}  // namespace
}  // namespace talvo
