// The printing settings of voskari.ini (PrinterName, PdfDir, PaperSize) as the print system
// takes them. The configuration is not cached: they are read for each print job, so a value
// saved by talvoconfig is seen at the next print.
#pragma once

#include <string>

#include "platform/printing.h"

namespace talvo {

// The folder that "print to printer" writes charts to as PDF files: TALVO_PRINT_TO_PDF when
// set and not empty (it overrides the setting, for tests and demos), else PdfDir (ending with
// '/'); empty when charts go to CUPS. Throws as the configuration store does when no install
// directory or INI file is found.
std::string effective_pdf_directory();

// The settings for the next print job: PrinterName, the effective PDF folder and the paper.
// PaperSize may be "Letter" or "A4" in any letter case, or empty for Letter; any other value
// throws Anexception code 2 'Couldn't initialize printer: unknown PaperSize "VALUE" in
// voskari.ini (Letter or A4)' rather than print on paper nobody chose. Without a configuration (no
// install directory or INI file, as for talvo print --template) the defaults hold: the default
// printer, Letter, and the PDF folder of TALVO_PRINT_TO_PDF.
PrintSettings read_print_settings();

}  // namespace talvo
