#include "templates/template_pass.h"

#include <filesystem>
#include <system_error>

#include "support/dsstring.h"
#include "support/failure.h"

namespace talvo {
namespace {

// A directory opens for reading on this platform but reads as an empty file; it is no
// template, so it is refused like a file that cannot be opened.
UniqueFile open_template(const char* path) {
    std::error_code ignored;
    if (path == nullptr || std::filesystem::is_directory(path, ignored)) {
        return UniqueFile{};
    }
    UniqueFile file;
    open_file(path, "r", file);
    return file;
}

}  // namespace

TemplatePassFile::TemplatePassFile(const char* path)
    : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)), file_(open_template(path)) {
    check_exception(file_ != nullptr, EXC_template_open, "Failure opening template file");
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferSize);
    skip_byte_order_mark(file_.get());
}

TemplatePassFile::~TemplatePassFile() {
    file_.reset();
    end_decryption();
}

}  // namespace talvo
