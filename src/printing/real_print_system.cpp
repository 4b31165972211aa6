/*
 * Turns the print settings into a destination and builds the context that draws for it.
 * default_printer fills the names, and create_context picks its path from names.driver: a folder
 * for PDF files, or CUPS. The names carry the choice from one call to the other, while the font
 * cache is the only state the object holds.
 */
#include "printing/real_print_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paper.h"
#include "printing/cups_destination.h"
#include "printing/pdf_file_sink.h"
#include "printing/pdf_printer_context.h"
#include "printing/print_font_cache.h"

namespace talvo {
namespace {

// The driver name of the file-only destination.
constexpr const char* kPdfFileDriver = "TALVO_PRINT_TO_PDF";

class RealPrintSystem : public PrintSystem {
  public:
    Status default_printer(const PrintSettings& settings, PrinterNames& names) override {
        names = PrinterNames{};
        // A PDF folder takes precedence: when a printer name is set too, it is ignored.
        if (!settings.pdf_dir.empty()) {
            names.driver = kPdfFileDriver;
            names.device = settings.pdf_dir;
            names.output = settings.pdf_dir;
            return Status::ok();
        }
        if (!settings.printer_name.empty()) {
            // Looked up when its context is made, so that an unknown name fails like a
            // printer that cannot be initialised, naming it.
            names.driver = kCupsDriver;
            names.device = settings.printer_name;
            names.is_default = false;
            return Status::ok();
        }
        return cups_default_printer(names);
    }

    Status create_context(const PrinterNames& names, PaperSize paper,
                          std::unique_ptr<PrinterContext>& out) override {
        // Cleared first, so a refusal below leaves the caller with a null pointer and not with an
        // earlier context.
        out.reset();
        if (names.driver == kPdfFileDriver) {
            struct stat info {};
            // stat follows symbolic links, so a link to a folder is accepted. A path that cannot
            // be examined gets the same answer as one that is no directory.
            if (::stat(names.output.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                return Status::with_reason("", "", names.output + " is not a directory", ENOTDIR);
            }
            // Creating a file in a directory takes both write and search permission on it.
            if (::access(names.output.c_str(), W_OK | X_OK) != 0) {
                return Status::from_errno("write into", names.output, errno);
            }
            return make_pdf_printer_context(paper_geometry(paper), fonts_,
                                            make_pdf_file_sink(names.output), out);
        }
        // Refuse wrong fonts before any CUPS step.
        if (const Status& fonts_wrong = fonts_->check(); !fonts_wrong) {
            return fonts_wrong;
        }
        PageGeometry geometry;
        std::unique_ptr<JobSink> sink;
        // Here the destination supplies the page geometry, while the folder branch derives it from
        // the paper size alone.
        if (Status opened = open_cups_destination(names, paper, &geometry, sink); !opened) {
            return opened;
        }
        return make_pdf_printer_context(geometry, fonts_, std::move(sink), out);
    }

  private:
    // One cache for the life of the print system, passed to each context it makes.
    std::shared_ptr<PrintFontCache> fonts_ = std::make_shared<PrintFontCache>();
};

}  // namespace

std::unique_ptr<PrintSystem> make_real_print_system() {
    return std::make_unique<RealPrintSystem>();
}

}  // namespace talvo
