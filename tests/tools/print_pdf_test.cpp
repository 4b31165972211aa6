// talvo print --printer with TALVO_PRINT_TO_PDF: the job drawn for the printer is written
// as a PDF named after the printout, and read back with poppler-utils it holds the chart's
// every word in order, a header on every page, Letter pages and Liberation Serif. A job
// that fails leaves no PDF (and no text printout) behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "pdf_readback.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::example_chart_description;
using testing_support::expect_printed_chart;
using testing_support::make_record;
using testing_support::missing_pdf_tools;
using testing_support::multi_page_chart_description;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

const std::string kExampleTemplate = testing_support::example_template();
const std::string kErTemplate = testing_support::sample_template();

class PrintToPdf : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string missing = missing_pdf_tools();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        pdf_dir_ = dir_.file("pdf");
        fs::create_directory(pdf_dir_);
    }

    std::string chart(const std::string& templ, const std::string& description) {
        return make_record(dir_.path().string(), templ, description, "record");
    }
    ToolResult print(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        env.push_back("TALVO_INSTALL_DIR=" + dir_.file("nowhere") + "/");
        return run_tool(TALVO_CLI, args, env);
    }
    std::vector<std::string> pdf_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(pdf_dir_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir dir_;
    std::string pdf_dir_;
};

TEST_F(PrintToPdf, TheExampleChartAndAChartOfSeveralPages) {
    struct Case {
        const char* name;
        std::string templ;
        std::string description;
        int min_pages;
    };
    const Case cases[] = {
        {"example", kExampleTemplate, example_chart_description(), 1},
        {"several pages", kErTemplate, multi_page_chart_description(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pdf_dir_);
        fs::create_directory(pdf_dir_);
        std::string record = chart(c.templ, c.description);
        std::string text = dir_.file("chart.txt");
        ToolResult printed =
            print({"print", record, "--template", c.templ, "--out", text, "--printer"},
                  {"TALVO_PRINT_TO_PDF=" + pdf_dir_});
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(printed.out, "printout: " + text + "\nprinted on the printer\n");
        ASSERT_EQ(pdf_files(), std::vector<std::string>{"record.pdf"});
        int pages = expect_printed_chart(pdf_dir_ + "/record.pdf", read_file(text),
                                         testing_support::kChartTitle);
        EXPECT_GE(pages, c.min_pages);
    }
}

TEST_F(PrintToPdf, PrinterAloneWritesNoTextPrintout) {
    std::string record = chart(kExampleTemplate, example_chart_description());
    ToolResult printed = print({"print", record, "--template", kExampleTemplate, "--printer"},
                               {"TALVO_PRINT_TO_PDF=" + pdf_dir_ + "/"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, "printed on the printer\n");
    EXPECT_EQ(pdf_files(), std::vector<std::string>{"record.pdf"});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // The folder's lock, left by the record's saving, and nothing printed beside the record.
    EXPECT_EQ(left, (std::vector<std::string>{".talvo.lock", "pdf", "record.chart", "record.pat"}));
}

// The PDF takes the name of the record's file, whatever the patient's names: a kept record
// "NAME ID1 ID2 (2).pat" never prints over the newer one's PDF, and a record without names has
// a PDF of its own.
TEST_F(PrintToPdf, ThePdfTakesTheRecordFilesOwnName) {
    struct Case {
        const char* what;
        std::string description;
        std::string file;
    };
    std::string long_named = example_chart_description();
    long_named.replace(long_named.find("NAME = DOE JOHN"), 15, "NAME = " + std::string(300, 'L'));
    const Case cases[] = {
        {"a kept record", example_chart_description(), "DOE JOHN ID1 ID2 (2)"},
        {"no names", "CHIEF COMPLAINT = 1\nFIELD 3 = left knee\n", "  "},
        {"a name too long for a file name", long_named, "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(pdf_dir_);
        fs::create_directory(pdf_dir_);
        std::string record = dir_.file(c.file + ".pat");
        fs::copy_file(chart(kExampleTemplate, c.description), record,
                      fs::copy_options::overwrite_existing);
        ToolResult printed = print({"print", record, "--template", kExampleTemplate, "--printer"},
                                   {"TALVO_PRINT_TO_PDF=" + pdf_dir_});
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(pdf_files(), std::vector<std::string>{c.file + ".pdf"});
    }
}

// Each failure exits 1 with its message and leaves neither a PDF nor the text printout.
TEST_F(PrintToPdf, FailuresLeaveNothingBehind) {
    std::string fonts_conf = dir_.file("fonts.conf");
    write_file(fonts_conf,
               "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
               "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
               "<cachedir>" +
                   dir_.file("fc-cache") + "</cachedir></fontconfig>\n");
    // The chart fails when it reaches the chief complaint, after the printer was opened.
    std::string beyond_chief_complaints = example_chart_description();
    beyond_chief_complaints.replace(beyond_chief_complaints.find("CHIEF COMPLAINT = 1"), 19,
                                    "CHIEF COMPLAINT = 9");
    struct Case {
        const char* name;
        std::string chart;
        std::vector<std::string> env;
        std::string message;
    };
    const Case cases[] = {
        {"no such directory",
         example_chart_description(),
         {"TALVO_PRINT_TO_PDF=" + dir_.file("missing")},
         "talvo: Couldn't initialize printer " + dir_.file("missing") + ": " +
             dir_.file("missing") + " is not a directory\n"},
        {"fonts that measure differently",
         example_chart_description(),
         {"TALVO_PRINT_TO_PDF=" + pdf_dir_, "FONTCONFIG_FILE=" + fonts_conf},
         "\"Times New Roman\" resolves to \"DejaVu"},
        {"a failure in the middle of the chart",
         beyond_chief_complaints,
         {"TALVO_PRINT_TO_PDF=" + pdf_dir_},
         "NULL catrec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string record = chart(kExampleTemplate, c.chart);
        std::string text = dir_.file("chart.txt");
        ToolResult printed = print(
            {"print", record, "--template", kExampleTemplate, "--out", text, "--printer"}, c.env);
        EXPECT_EQ(printed.status, 1);
        EXPECT_NE(printed.err.find(c.message), std::string::npos) << printed.err;
        EXPECT_EQ(printed.err.find("printed on the printer"), std::string::npos);
        EXPECT_TRUE(pdf_files().empty());
        EXPECT_FALSE(fs::exists(text));
    }
}

}  // namespace
}  // namespace talvo
