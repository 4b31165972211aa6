// The real print system: jobs drawn as PDF and handed to a CUPS destination, or, when the
// settings name a PDF folder, written there as PDF files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/cups_destination.h"
#include "platform/file_functions.h"
#include "platform/paper.h"
#include "platform/pdf_printer_context.h"
#include "platform/printing.h"

namespace talvo {
namespace {

constexpr const char* kPdfDirVariable = "TALVO_PRINT_TO_PDF";
// The driver name of the file-only destination.
constexpr const char* kPdfFileDriver = "TALVO_PRINT_TO_PDF";

constexpr const char* kPdfExtension = ".pdf";

// Writes each job as DIR/NAME.pdf, under a temporary name renamed into place.
class PdfFileSink : public JobSink {
  public:
    explicit PdfFileSink(std::string dir) : dir_(std::move(dir)) {}

    const std::string& destination() const override { return dir_; }

    PrintStatus hand_over(const std::string& doc_name, const std::string& output_name,
                          const std::string& pdf) override {
        std::string path = dir_;
        if (path.back() != '/') {
            path += '/';
        }
        // The name is cut at the end of its base to the longest the directory allows.
        std::string base = output_name.empty() ? doc_name : output_name;
        std::size_t longest = longest_file_name(dir_.c_str());
        std::size_t room =
            longest > std::strlen(kPdfExtension) + 1 ? longest - std::strlen(kPdfExtension) : 1;
        if (base.size() > room) {
            base.resize(room);
        }
        path += base + kPdfExtension;
        AtomicFile file;
        if (!file.open(path)) {
            return PrintStatus{false, Status::from_errno("create", path, errno).message()};
        }
        if (!file.write(pdf.data(), pdf.size())) {
            return PrintStatus{false, Status::from_errno("write", path, errno).message()};
        }
        // A printout can be made again: renamed into place without a flush to disk.
        Status committed = file.commit(false);
        if (!committed) {
            return PrintStatus{false, committed.message()};
        }
        return PrintStatus{};
    }

  private:
    std::string dir_;
};

class RealPrintSystem : public PrintSystem {
  public:
    PageSetupResult default_printer(const PrintSettings& settings) override {
        PageSetupResult result;
        result.ok = true;
        result.has_names = true;
        if (!settings.pdf_dir.empty()) {
            result.names.driver = kPdfFileDriver;
            result.names.device = settings.pdf_dir;
            result.names.output = settings.pdf_dir;
            return result;
        }
        if (!settings.printer_name.empty()) {
            // Looked up when its context is made, so that an unknown name fails like a
            // printer that cannot be initialised, naming it.
            result.names.driver = kCupsDriver;
            result.names.device = settings.printer_name;
            result.names.is_default = false;
            return result;
        }
        return cups_default_printer();
    }

    std::unique_ptr<PrinterContext> create_context(const PrinterNames& names, PaperSize paper,
                                                   std::string* reason) override {
        if (names.driver == kPdfFileDriver) {
            struct stat info {};
            if (::stat(names.output.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                *reason = names.output + " is not a directory";
                return nullptr;
            }
            if (::access(names.output.c_str(), W_OK | X_OK) != 0) {
                *reason = Status::from_errno("write into", names.output, errno).message();
                return nullptr;
            }
            return make_pdf_printer_context(paper_geometry(paper), fonts_,
                                            std::make_unique<PdfFileSink>(names.output), reason);
        }
        // Refuse wrong fonts before any CUPS step.
        const std::string& fonts_wrong = print_font_problem(*fonts_);
        if (!fonts_wrong.empty()) {
            *reason = fonts_wrong;
            return nullptr;
        }
        PageGeometry geometry;
        std::unique_ptr<JobSink> sink = open_cups_destination(names, paper, &geometry, reason);
        if (sink == nullptr) {
            return nullptr;
        }
        return make_pdf_printer_context(geometry, fonts_, std::move(sink), reason);
    }

  private:
    std::shared_ptr<PrintFontCache> fonts_ = make_print_font_cache();
};

}  // namespace

std::string pdf_directory_from_environment() {
    const char* dir = std::getenv(kPdfDirVariable);
    return dir != nullptr ? std::string(dir) : std::string();
}

std::unique_ptr<PrintSystem> make_print_system() {
    return std::make_unique<RealPrintSystem>();
}

}  // namespace talvo
