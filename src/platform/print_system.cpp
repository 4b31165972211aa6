#include "platform/print_system.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace talvo {
namespace {

constexpr const char* kPdfDirVariable = "TALVO_PRINT_TO_PDF";

using MakePrintSystemFn = PrintSystem* (*)();

struct PrintLibrary {
    MakePrintSystemFn make = nullptr;
    std::string error;  // why it could not be loaded
};

// The folders that the object holding this code (the program, or the conduit) searches for
// its libraries: its RUNPATH first. Asked of the loader rather than left to dlopen, since a
// dlopen made through a sanitizer's wrapper searches by the wrapper's RUNPATH instead.
std::vector<std::string> library_folders() {
    std::vector<std::string> folders;
    Dl_info info{};
    void* self = nullptr;
    if (::dladdr(reinterpret_cast<void*>(&library_folders), &info) != 0 &&
        info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
        self = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }
    if (self == nullptr) {
        self = ::dlopen(nullptr, RTLD_LAZY);  // the program itself
    }
    Dl_serinfo size{};
    if (self != nullptr && ::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
        std::vector<char> buffer(size.dls_size);
        auto* paths = reinterpret_cast<Dl_serinfo*>(buffer.data());
        paths->dls_size = size.dls_size;
        paths->dls_cnt = size.dls_cnt;
        if (::dlinfo(self, RTLD_DI_SERINFO, paths) == 0) {
            for (unsigned i = 0; i < paths->dls_cnt; ++i) {
                const char* name = paths->dls_serpath[i].dls_name;
                if (name != nullptr && name[0] == '/') {
                    folders.emplace_back(name);
                }
            }
        }
    }
    if (self != nullptr) {
        ::dlclose(self);
    }
    return folders;
}

// The print library's path in the first folder that holds it; its bare name otherwise.
std::string print_library_path() {
    for (const std::string& folder : library_folders()) {
        std::string path = folder + "/" + kPrintLibrary;
        if (::access(path.c_str(), R_OK) == 0) {
            return path;
        }
    }
    return kPrintLibrary;
}

PrintLibrary load_print_library() {
    PrintLibrary library;
    // Never closed: the print systems it makes may live until the process ends.
    void* handle = ::dlopen(print_library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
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
