// The real print system: jobs drawn with cairo on a PDF at 600 dots per inch, with the fonts
// fontconfig resolves, and handed to a CUPS destination (the one the settings name, else the
// default); when the settings name a PDF folder, written there as PDF files instead.
#pragma once

#include <memory>
#include <string>

#include "platform/printing.h"

namespace talvo {

std::unique_ptr<PrintSystem> make_print_system();

// The folder that the environment variable TALVO_PRINT_TO_PDF names (for tests and demos it
// overrides the configured PDF folder); empty when it is unset or empty.
std::string pdf_directory_from_environment();

}  // namespace talvo
