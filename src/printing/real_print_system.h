// The real print system: jobs drawn with cairo on a PDF at 600 dots per inch, with the fonts
// fontconfig resolves, and handed to a CUPS destination (the one the settings name, else the
// default); when the settings name a PDF folder, written there as PDF files instead. It lives
// in libtalvoprint.so, which make_print_system (platform/print_system.h) loads.
#pragma once

#include <memory>

#include "platform/printing.h"

namespace talvo {

std::unique_ptr<PrintSystem> make_real_print_system();

}  // namespace talvo
