#include "printing/pdf_file_sink.h"

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/file_functions.h"

namespace talvo {
namespace {

constexpr const char* kPdfExtension = ".pdf";

class PdfFileSink : public JobSink {
  public:
    explicit PdfFileSink(std::string dir) : dir_(std::move(dir)) {}

    const std::string& destination() const override { return dir_; }

    Status hand_over(const std::string& doc_name, const std::string& output_name,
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
        // A printout can be made again: renamed into place without a flush to disk.
        return write_whole_file(path, pdf.data(), pdf.size(), FileAccess::staff_only, false);
    }

  private:
    std::string dir_;
};

}  // namespace

std::unique_ptr<JobSink> make_pdf_file_sink(std::string dir) {
    return std::make_unique<PdfFileSink>(std::move(dir));
}

}  // namespace talvo
