// The real print system in its PDF-file mode: Letter (or A4) at 600 dpi, Times New Roman
// measured as Liberation Serif with the metrics of the original font, text measured and
// fitted in whole pixels, and a finished job written as one PDF file; a dropped job writes
// nothing. Which destination the settings choose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/test_support.h"
#include "platform/print_system.h"
#include "platform/printing.h"
#include "printing/print_fonts.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// Print settings that write PDF files to dir, on paper.
PrintSettings pdf_settings(const std::string& dir, PaperSize paper = PaperSize::letter) {
    PrintSettings settings;
    settings.pdf_dir = dir;
    settings.paper = paper;
    return settings;
}

FontRequest times(std::int32_t height, std::int32_t weight = 400) {
    FontRequest request;
    request.height = height;
    request.weight = weight;
    request.face = "Times New Roman";
    return request;
}

TEST(PrintFonts, PrinterFamiliesResolveToLiberation) {
    ResolvedFace face;
    ASSERT_TRUE(resolve_print_face("Times New Roman", true, face));
    EXPECT_EQ(face.family, "Liberation Serif");
    EXPECT_GE(face.weight, 200);
    ASSERT_TRUE(resolve_print_face("Courier New", false, face));
    EXPECT_EQ(face.family, "Liberation Mono");
    EXPECT_EQ(check_print_fonts().message(), "");
}

class PdfPrintSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        PrinterNames names;
        ASSERT_TRUE(system_->default_printer(pdf_settings(dir_.path().string()), names));
        EXPECT_EQ(names.device, dir_.path().string());
        Status made = system_->create_context(names, PaperSize::letter, context_);
        ASSERT_TRUE(made) << made.message();
        ASSERT_NE(context_, nullptr);
    }

    TempDir dir_;
    std::unique_ptr<PrintSystem> system_ = make_print_system();
    std::unique_ptr<PrinterContext> context_;
};

TEST_F(PdfPrintSystem, LetterAt600DotsPerInch) {
    PageGeometry geometry = context_->geometry();
    EXPECT_EQ(geometry.page_width, 5100);
    EXPECT_EQ(geometry.page_height, 6600);
    EXPECT_EQ(geometry.physical_width, 5100);
    EXPECT_EQ(geometry.offset_x, 0);
    EXPECT_EQ(geometry.dpi_x, 600);
    EXPECT_EQ(geometry.dpi_y, 600);
}

// Each paper's whole sheet at 600 dpi: A4 is 210 x 297 mm, rounded to whole pixels.
TEST(PdfPrintSystemPaper, ThePageIsTheSheetOfThePaperAskedFor) {
    struct Case {
        PaperSize paper;
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {
        {PaperSize::letter, 5100, 6600},
        {PaperSize::a4, 4961, 7016},
    };
    TempDir dir;
    std::unique_ptr<PrintSystem> system = make_print_system();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PrintSettings settings = pdf_settings(dir.path().string(), c.paper);
        PrinterNames names;
        ASSERT_TRUE(system->default_printer(settings, names));
        std::unique_ptr<PrinterContext> context;
        Status made = system->create_context(names, c.paper, context);
        ASSERT_TRUE(made) << made.message();
        PageGeometry geometry = context->geometry();
        EXPECT_EQ(geometry.page_width, c.width);
        EXPECT_EQ(geometry.physical_width, c.width);
        EXPECT_EQ(geometry.page_height, c.height);
        EXPECT_EQ(geometry.physical_height, c.height);
        EXPECT_EQ(geometry.offset_x, 0);
        EXPECT_EQ(geometry.offset_y, 0);
    }
}

// The PDF folder wins over a printer name; a printer name is handed on unlooked-up (an
// unknown one fails when its context is made, naming it), and is not the default.
TEST(PdfPrintSystemPaper, TheSettingsChooseTheDestination) {
    std::unique_ptr<PrintSystem> system = make_print_system();
    PrintSettings both = pdf_settings("/srv/pdf/");
    both.printer_name = "ward";
    PrinterNames to_pdf;
    ASSERT_TRUE(system->default_printer(both, to_pdf));
    EXPECT_EQ(to_pdf.device, "/srv/pdf/");
    EXPECT_NE(to_pdf.driver, "CUPS");

    PrintSettings named;
    named.printer_name = "ward/duplex";
    PrinterNames to_ward;
    ASSERT_TRUE(system->default_printer(named, to_ward));
    EXPECT_EQ(to_ward.driver, "CUPS");
    EXPECT_EQ(to_ward.device, "ward/duplex");
    EXPECT_FALSE(to_ward.is_default);
}

// Times New Roman's own metrics (2048 units an em: ascent 1825, descent 443, line gap 87)
// at 10 and 12 points of 600 dpi, which Liberation Serif shares.
TEST_F(PdfPrintSystem, LineHeightIsAscentDescentAndLineGap) {
    struct Case {
        std::int32_t height;
        TextMetrics want;
    };
    const Case cases[] = {
        {-83, TextMetrics{92, 74, 18, 4}},
        {-100, TextMetrics{111, 89, 22, 4}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PrintFont> font = context_->create_font(times(c.height));
        context_->select_font(font.get());
        TextMetrics got = context_->text_metrics();
        EXPECT_EQ(got.ascent, c.want.ascent) << c.height;
        EXPECT_EQ(got.descent, c.want.descent) << c.height;
        EXPECT_EQ(got.height, c.want.height) << c.height;
        EXPECT_EQ(got.external_leading, c.want.external_leading) << c.height;
        context_->select_font(nullptr);
    }
}

TEST_F(PdfPrintSystem, TextIsMeasuredAndFittedInWholePixels) {
    std::unique_ptr<PrintFont> font = context_->create_font(times(-83));
    context_->select_font(font.get());
    const char* text = "Reviewed and approved by";
    std::int32_t length = 24;
    std::int32_t whole = context_->text_extent(text, length);
    // "M" is 1821 units wide: 73.8 pixels at 83 pixels an em.
    EXPECT_EQ(context_->text_extent("M", 1), 74);
    EXPECT_EQ(context_->text_extent(text, 8) + context_->text_extent(text + 8, length - 8), whole);
    EXPECT_EQ(context_->chars_that_fit(text, length, whole), length);
    EXPECT_EQ(context_->chars_that_fit(text, length, whole - 1), length - 1);
    EXPECT_EQ(context_->chars_that_fit(text, length, context_->text_extent(text, 8)), 8);
    EXPECT_EQ(context_->chars_that_fit(text, length, 0), 0);
    // Bold is wider.
    std::unique_ptr<PrintFont> bold = context_->create_font(times(-83, 700));
    context_->select_font(bold.get());
    EXPECT_GT(context_->text_extent(text, length), whole);
    context_->select_font(nullptr);
}

TEST_F(PdfPrintSystem, AFinishedJobIsOnePdfFileAndADroppedOneNothing) {
    std::unique_ptr<PrintFont> font = context_->create_font(times(-83));
    context_->select_font(font.get());
    context_->start_doc("TALVO Output", "DOE JOHN ID1 ID2");
    context_->start_page();
    context_->text_out(450, 300, "Onset: 2 days ago.");
    context_->end_page();
    Status handed = context_->end_doc();
    EXPECT_TRUE(handed) << handed.message();
    std::string pdf = read_file(dir_.file("DOE JOHN ID1 ID2.pdf"));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");

    context_->start_doc("TALVO Output", "");
    context_->start_page();
    context_->text_out(450, 300, "never printed");
    context_->abort_doc();
    context_->select_font(nullptr);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        EXPECT_EQ(entry.path().filename(), "DOE JOHN ID1 ID2.pdf");
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace talvo
