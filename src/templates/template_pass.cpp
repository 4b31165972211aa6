#include "templates/template_pass.h"

#include "platform/file_functions.h"
#include "support/dsstring.h"
#include "support/failure.h"

namespace talvo {
namespace {

// Only a regular file is a template: a directory would read as an empty file, and a FIFO or
// a device would hold the compile (and the sync) forever. Either is refused at once, like a
// file that cannot be opened.
UniqueFile open_template(const char* path) {
    UniqueFile file;
    if (path != nullptr) {
        open_regular_file(path, file, Links::follow);
    }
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
