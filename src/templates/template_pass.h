// The template file of one compile pass. Opening fails with the template-open exception; the
// file is closed and scrambled reading switched off when the pass ends, also when it ends by
// a failure, so the next pass (or the next compile) reads a scrambled file from its start.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "platform/unique_file.h"

namespace talvo {

class TemplatePassFile {
  public:
    // Opens path in text mode, without waiting; Anexception code 1 "Failure opening template
    // file" when it cannot be opened or is no regular file (a directory, a FIFO, a device).
    explicit TemplatePassFile(const char* path);
    ~TemplatePassFile();
    TemplatePassFile(const TemplatePassFile&) = delete;
    TemplatePassFile& operator=(const TemplatePassFile&) = delete;

    std::FILE* get() const { return file_.get(); }

  private:
    // The stream's buffer: a pass reads the whole file, in few large reads rather than one
    // a block. Declared first, so that it outlives the stream.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    std::unique_ptr<char[]> buffer_;
    UniqueFile file_;
};

}  // namespace talvo
