// The print settings of voskari.ini as the printer device takes them at each job: the paper
// (an unknown one refused), the PDF folder (TALVO_PRINT_TO_PDF overriding PdfDir), the
// printer name, the defaults without a configuration; and the device handing them to the
// print system.
#include "printout/print_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/test_support.h"
#include "printout/printer_device.h"
#include "recording_print_system.h"
#include "support/failure.h"

namespace talvo {
namespace {

using testing_support::PrintLog;
using testing_support::RecordingPrinterSetup;
using testing_support::RecordingPrintSystem;
using testing_support::TempDir;
using testing_support::write_file;

// Sets an environment variable (or unsets it) for the object's life, putting back the old value.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A voskari.ini in a temporary install directory, found through TALVO_INSTALL_DIR.
class PrintSettingsTest : public testing::Test {
  protected:
    void write_ini(const std::string& lines) {
        write_file(dir_.file("voskari.ini"), "[VOSKARI]\n" + lines);
    }

    TempDir dir_;
    ScopedEnv install_{"TALVO_INSTALL_DIR", (dir_.path().string() + "/").c_str()};
    ScopedEnv no_pdf_switch_{"TALVO_PRINT_TO_PDF", nullptr};
};

TEST_F(PrintSettingsTest, TheSettingsAsWritten) {
    struct Case {
        const char* lines;
        const char* printer;
        const char* pdf_dir;
        PaperSize paper;
    };
    const Case cases[] = {
        {"", "", "", PaperSize::letter},
        {"PaperSize=\n", "", "", PaperSize::letter},
        {"PaperSize=Letter\n", "", "", PaperSize::letter},
        {"PaperSize=LETTER\n", "", "", PaperSize::letter},
        {"PaperSize=A4\n", "", "", PaperSize::a4},
        {"PaperSize = a4 \n", "", "", PaperSize::a4},
        {"PrinterName=ward\nPaperSize=A4\n", "ward", "", PaperSize::a4},
        {"PdfDir=/srv/pdf/\n", "", "/srv/pdf/", PaperSize::letter},
        // With or without its trailing '/', the value is the folder.
        {"PdfDir=/srv/pdf\nPrinterName=ward\n", "ward", "/srv/pdf/", PaperSize::letter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        write_ini(c.lines);
        PrintSettings settings = read_print_settings();
        EXPECT_EQ(settings.printer_name, c.printer);
        EXPECT_EQ(settings.pdf_dir, c.pdf_dir);
        EXPECT_EQ(settings.paper, c.paper);
        EXPECT_EQ(effective_pdf_directory(), c.pdf_dir);
    }
}

// Paper nobody chose is never printed on: the job is refused as a printer that cannot be
// initialised (code 2, which the HotSync takes as a failed printer), naming key and value.
TEST_F(PrintSettingsTest, AnUnknownPaperIsRefusedNamingKeyAndValue) {
    const char* values[] = {"Legal", "A5", "A 4", "Letter/A4", "0"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        write_ini(std::string("PaperSize=") + value + "\n");
        const std::string want = value;
        try {
            read_print_settings();
            ADD_FAILURE() << "accepted";
        } catch (const Anexception& e) {
            EXPECT_EQ(e.code, EXC_printer_init);
            EXPECT_EQ(std::string(e.message), "Couldn't initialize printer: unknown PaperSize \"" +
                                                  want + "\" in voskari.ini (Letter or A4)");
        }
    }
}

// TALVO_PRINT_TO_PDF overrides PdfDir when it names a folder; empty, it does not.
TEST_F(PrintSettingsTest, ThePdfSwitchOverridesPdfDir) {
    struct Case {
        const char* variable;  // nullptr: unset
        const char* pdf_dir_line;
        const char* effective;
    };
    const Case cases[] = {
        {"/tmp/switch", "PdfDir=/srv/pdf/\n", "/tmp/switch"},
        {"/tmp/switch", "", "/tmp/switch"},
        {"", "PdfDir=/srv/pdf\n", "/srv/pdf/"},
        {nullptr, "PdfDir=/srv/pdf/\n", "/srv/pdf/"},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable != nullptr ? c.variable : "(unset)") + " " +
                     c.pdf_dir_line);
        ScopedEnv pdf_switch("TALVO_PRINT_TO_PDF", c.variable);
        write_ini(c.pdf_dir_line);
        EXPECT_EQ(effective_pdf_directory(), c.effective);
        EXPECT_EQ(read_print_settings().pdf_dir, c.effective);
    }
}

// talvo print --template runs without any configuration: the printer of old (the default
// destination, Letter), or the PDF switch.
TEST_F(PrintSettingsTest, WithoutAConfigurationTheDefaultsHold) {
    ScopedEnv nowhere("TALVO_INSTALL_DIR", (dir_.file("nowhere") + "/").c_str());
    for (const char* variable : {static_cast<const char*>(nullptr), "/tmp/switch"}) {
        SCOPED_TRACE(variable != nullptr ? variable : "(unset)");
        ScopedEnv pdf_switch("TALVO_PRINT_TO_PDF", variable);
        PrintSettings settings = read_print_settings();
        EXPECT_EQ(settings.printer_name, "");
        EXPECT_EQ(settings.pdf_dir, variable != nullptr ? variable : "");
        EXPECT_EQ(settings.paper, PaperSize::letter);
    }
}

// The device reads the settings afresh at each job and gives them to the print system, the
// paper to the context; a refused setting stops the job before the print system is asked.
TEST_F(PrintSettingsTest, TheDeviceTakesTheSettingsAtEachJob) {
    PrintLog log;
    PrinterDevice device(std::make_unique<RecordingPrintSystem>(RecordingPrinterSetup(), &log),
                         read_print_settings);
    write_ini("PrinterName=ward\nPaperSize=A4\n");
    device.open_printer("DOE JOHN");
    device.abort_printer();
    write_ini("PdfDir=/srv/pdf\n");
    device.open_printer("DOE JOHN");
    device.abort_printer();
    ASSERT_EQ(log.settings.size(), 2u);
    EXPECT_EQ(log.settings[0].printer_name, "ward");
    EXPECT_EQ(log.settings[0].pdf_dir, "");
    EXPECT_EQ(log.settings[1].printer_name, "");
    EXPECT_EQ(log.settings[1].pdf_dir, "/srv/pdf/");
    EXPECT_EQ(log.papers, (std::vector<PaperSize>{PaperSize::a4, PaperSize::letter}));

    log = PrintLog{};
    write_ini("PaperSize=Legal\n");
    EXPECT_EQ(testing_support::exception_message([&] { device.open_printer("DOE JOHN"); }),
              "Couldn't initialize printer: unknown PaperSize \"Legal\" in voskari.ini (Letter "
              "or A4)");
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(device.is_open());
}

}  // namespace
}  // namespace talvo
