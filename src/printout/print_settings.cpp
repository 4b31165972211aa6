/*
 * Gathers what one print job needs from the environment and the configuration. The environment is
 * asked first for the PDF folder, and the configuration only when that gives nothing. The
 * configuration reads share one try block, so a failure partway gives plain defaults and not a
 * half-filled result. The paper's name is parsed after that block, so that an unknown paper
 * reaches the caller as a failure.
 */
#include "printout/print_settings.h"

#include <strings.h>

#include "base/terminal_text.h"
#include "platform/paper.h"
#include "platform/print_system.h"
#include "support/config.h"
#include "support/dsstring.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

// The paper the setting names; throws for a value that names none.
PaperSize parse_paper_size(const char* value) {
    if (value[0] == '\0' || ::strcasecmp(value, "Letter") == 0) {
        return PaperSize::letter;
    }
    if (::strcasecmp(value, "A4") == 0) {
        return PaperSize::a4;
    }
    // The condition is a literal false, so this throws whenever it is reached, and the return
    // below it only gives the function a value on every path.
    check_exception_format(false, EXC_printer_init,
                           "Couldn't initialize printer: unknown %s \"%s\" in %s (Letter or A4)",
                           kPaperSizeKey, escape_control_bytes(value).c_str(), kIniFileName);
    return PaperSize::letter;
}

}  // namespace

std::string effective_pdf_directory() {
    std::string dir = pdf_directory_from_environment();
    if (!dir.empty()) {
        return dir;
    }
    dsstring configured;
    config_get_pdf_dir(configured);
    return configured.c_str();
}

PrintSettings read_print_settings() {
    PrintSettings settings;
    dsstring printer;
    dsstring paper;
    try {
        settings.pdf_dir = effective_pdf_directory();
        config_get_printer_name(printer);
        config_get_paper_size(paper);
    } catch (const Anexception& e) {
        // Printing never needed the configuration (talvo print --template runs without
        // one): without it the printer of old is used.
        trace_printf("No print settings (%s): the default printer, Letter\n", e.message);
        // Drops whatever was stored before the throw, such as a PDF folder already read when the
        // printer name failed. The environment's folder is then asked for again, as it needs no
        // configuration.
        settings = PrintSettings{};
        settings.pdf_dir = pdf_directory_from_environment();
        return settings;
    }
    settings.printer_name = printer.c_str();
    settings.paper = parse_paper_size(paper.c_str());
    trace_printf("Print settings: printer \"%s\", PDF folder \"%s\", paper %s\n",
                 escape_control_bytes(settings.printer_name.c_str()).c_str(),
                 escape_control_bytes(settings.pdf_dir.c_str()).c_str(),
                 paper_dimensions(settings.paper).label);
    return settings;
}

}  // namespace talvo
