// The file-only destination: each job written as a PDF file in a folder.
#pragma once

#include <memory>
#include <string>

#include "printing/job_sink.h"

namespace talvo {

// A sink that writes each job whole as DIR/NAME.pdf (NAME: the output name, else the job's
// name, cut to the longest name the folder takes), replacing a file of that name.
std::unique_ptr<JobSink> make_pdf_file_sink(std::string dir);

}  // namespace talvo
