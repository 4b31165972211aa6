// A HotSync prints with the printing settings of voskari.ini, without TALVO_PRINT_TO_PDF:
// PdfDir takes the charts on the PaperSize paper and is cleaned of a killed run's leftovers;
// an unknown PaperSize is told once, the records are saved and printed to file, and the
// charts not printed on paper stay marked on the handheld for the next sync.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hotsync/hotsync_site.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr const char* kPdfInfo = "/usr/bin/pdfinfo";

class HotSyncPrintSettings : public ::testing::Test, public HotSyncSite {
  protected:
    HotSyncPrintSettings() {
        ini["PrintToPrinter"] = "1";
        // Written without its trailing '/': still the folder.
        ini["PdfDir"] = pdfs.substr(0, pdfs.size() - 1);
        chart_on(handheld, chart("PATIENT ONE", "1", 1));
        chart_on(handheld, chart("PATIENT TWO", "2", 1));
    }
    // A sync with no PDF switch in its environment: the configuration alone decides.
    ToolResult sync() { return hotsync(handheld, {"TALVO_PRINT_TO_PDF="}); }
};

TEST_F(HotSyncPrintSettings, PdfDirTakesTheChartsOnThePaperChosen) {
    if (!fs::exists(kPdfInfo)) {
        GTEST_SKIP() << kPdfInfo << " is not installed";
    }
    ini["PaperSize"] = "A4";
    write_ini();
    // What a killed earlier run left in the PDF folder, its writer gone.
    write_file(pdfs + "PATIENT OLD .pdf.tmpAbC123", "half a PDF");
    ToolResult synced = sync();
    ASSERT_EQ(synced.status, 0) << synced.out << synced.err;
    EXPECT_EQ(marked(patients(handheld)), 0);
    std::map<std::string, std::string> pdf_files = files_of(pdfs);
    ASSERT_EQ(pdf_files.size(), 2u);
    for (const char* name : {"PATIENT ONE 1 .pdf", "PATIENT TWO 2 .pdf"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(pdf_files.count(name), 1u);
        ToolResult info = run_tool(kPdfInfo, {pdfs + name});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("pts (A4)"), std::string::npos) << info.out;
    }
    EXPECT_FALSE(fs::exists(pdfs + "PATIENT OLD .pdf.tmpAbC123"));
}

TEST_F(HotSyncPrintSettings, AnUnknownPaperSizeIsToldOnceAndTheChartsStayMarked) {
    ini["PaperSize"] = "Legal";
    write_ini();
    ToolResult refused = sync();
    EXPECT_EQ(refused.status, kExitIncomplete) << refused.out << refused.err;
    EXPECT_TRUE(all_saved(patients(handheld)));
    EXPECT_EQ(files_of(printouts).size(), 2u);
    EXPECT_TRUE(files_of(pdfs).empty());
    EXPECT_EQ(marked(patients(handheld)), 2);
    EXPECT_EQ(count_of(refused.out,
                       "TALVO: printer failed (Couldn't initialize printer: unknown "
                       "PaperSize \"Legal\" in voskari.ini (Letter or A4))"),
              1)
        << refused.out;

    // Put right, the next sync prints them on paper, not to file again.
    ini["PaperSize"] = "Letter";
    write_ini();
    for (const auto& [name, text] : files_of(printouts)) {
        fs::remove(printouts + name);
    }
    ToolResult fixed = sync();
    EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
    EXPECT_EQ(files_of(pdfs).size(), 2u);
    EXPECT_TRUE(files_of(printouts).empty());
    EXPECT_EQ(marked(patients(handheld)), 0);
}

}  // namespace
}  // namespace talvo
