#include "platform/print_system.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>

namespace talvo {
namespace {

constexpr const char* kPdfDirVariable = "TALVO_PRINT_TO_PDF";

using MakePrintSystemFn = PrintSystem* (*)();

struct PrintLibrary {
    MakePrintSystemFn make = nullptr;
    std::string error;  // why it could not be loaded
};

PrintLibrary load_print_library() {
    PrintLibrary library;
    // Never closed: the print systems it makes may live until the process ends.
    void* handle = ::dlopen(kPrintLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = ::dlerror();
        library.error = message != nullptr ? message : kPrintLibrary;
        return library;
    }
    library.make = reinterpret_cast<MakePrintSystemFn>(::dlsym(handle, "TalvoMakePrintSystem"));
    if (library.make == nullptr) {
        library.error = std::string(kPrintLibrary) + ": no TalvoMakePrintSystem";
    }
    return library;
}

// Without the library: destinations are named as the settings give them, and every one
// fails with the loader's message.
class UnavailablePrintSystem : public PrintSystem {
  public:
    explicit UnavailablePrintSystem(std::string error) : error_(std::move(error)) {}

    Status default_printer(const PrintSettings& settings, PrinterNames& names) override {
        names = PrinterNames{};
        names.driver = kPrintLibrary;
        names.device = !settings.pdf_dir.empty()        ? settings.pdf_dir
                       : !settings.printer_name.empty() ? settings.printer_name
                                                        : "the default printer";
        return Status::ok();
    }
    Status create_context(const PrinterNames&, PaperSize,
                          std::unique_ptr<PrinterContext>& out) override {
        out.reset();
        return Status::with_reason("", "", "the printing library cannot be loaded: " + error_,
                                   ENOEXEC);
    }

  private:
    std::string error_;
};

}  // namespace

std::unique_ptr<PrintSystem> make_print_system() {
    static const PrintLibrary library = load_print_library();
    if (library.make == nullptr) {
        return std::make_unique<UnavailablePrintSystem>(library.error);
    }
    return std::unique_ptr<PrintSystem>(library.make());
}

std::string pdf_directory_from_environment() {
    const char* dir = std::getenv(kPdfDirVariable);
    return dir != nullptr ? std::string(dir) : std::string();
}

}  // namespace talvo
