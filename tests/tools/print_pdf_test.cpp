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
        ASSERT_EQ(pdf_files(), std::vector<std::string>{"DOE JOHN ID1 ID2.pdf"});
        int pages = expect_printed_chart(pdf_dir_ + "/DOE JOHN ID1 ID2.pdf", read_file(text),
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
    EXPECT_EQ(pdf_files(), std::vector<std::string>{"DOE JOHN ID1 ID2.pdf"});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // The folder's lock, left by the record's saving, and nothing printed beside the record.
    EXPECT_EQ(left, (std::vector<std::string>{".talvo.lock", "pdf", "record.chart", "record.pat"}));
}

TEST_F(PrintToPdf, ARecordWithoutNamesIsPrintedAsTalvoOutput) {
    std::string record = chart(kExampleTemplate, "CHIEF COMPLAINT = 1\nFIELD 3 = left knee\n");
    ToolResult printed = print({"print", record, "--template", kExampleTemplate, "--printer"},
                               {"TALVO_PRINT_TO_PDF=" + pdf_dir_});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(pdf_files(), std::vector<std::string>{"TALVO Output.pdf"});
}

// A PDF's name is cut like the printout's: at the end of "PATIENT ID1 ID2", to the longest
// name the directory allows, ".pdf" kept.
TEST_F(PrintToPdf, APatientNameTooLongForAFileNameGivesACutPdfName) {
    std::string description = example_chart_description();
    description.replace(description.find("NAME = DOE JOHN"), 15, "NAME = " + std::string(300, 'L'));
    std::string record = chart(kExampleTemplate, description);
    ToolResult printed = print({"print", record, "--template", kExampleTemplate, "--printer"},
                               {"TALVO_PRINT_TO_PDF=" + pdf_dir_});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(pdf_files(), std::vector<std::string>{std::string(251, 'L') + ".pdf"});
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
