// JobSink: where a finished print job goes (a CUPS destination, or a PDF file in a folder).
#pragma once

#include <string>

#include "platform/status.h"

namespace talvo {

class JobSink {
  public:
    virtual ~JobSink() = default;
    // The destination's name, for messages.
    virtual const std::string& destination() const = 0;
    // Hands the finished PDF over. doc_name is the job's name; output_name, when not
    // empty, the name for its file. On failure nothing is left at the destination.
    virtual Status hand_over(const std::string& doc_name, const std::string& output_name,
                             const std::string& pdf) = 0;
};

}  // namespace talvo
