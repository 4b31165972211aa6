// The six options that every HotSync follows and that printing uses, as the configuration
// program loads and saves them. The check boxes of the options panel are the working copy;
// these values are read from them whenever the options are used.
#pragma once

#include <array>
#include <string>

#include "platform/status.h"

namespace talvo {

struct OptionValues {
    bool print_to_file = false;
    bool print_to_printer = false;
    bool upload_modified_records = false;
    bool upload_all_records = false;
    bool download_modified_templates = false;
    bool force_download_templates = false;
};

// One check box of the panel: its label and the value it stands for.
struct OptionBox {
    const char* label;
    bool OptionValues::*value;
};

// The panel's check boxes, top to bottom.
inline constexpr std::array<OptionBox, 6> kOptionBoxes = {{
    {"Print To File", &OptionValues::print_to_file},
    {"Print To Printer", &OptionValues::print_to_printer},
    {"Upload Modified Records", &OptionValues::upload_modified_records},
    {"Upload All Records", &OptionValues::upload_all_records},
    {"Download Modified Templates", &OptionValues::download_modified_templates},
    {"Force Template Download", &OptionValues::force_download_templates},
}};

// Where "print to printer" goes, shown under the options: a CUPS destination (empty: the
// default printer), a folder that takes the chart as a PDF file instead (empty: none), and
// the paper ("Letter" or "A4").
struct PrintingChoices {
    std::string printer_name;
    std::string pdf_dir;
    std::string paper_size;
};
PrintingChoices load_printing_choices();

// Reads the six flags from the configuration store, in the order UploadModifiedRecords,
// UploadAllRecords, ForceDownloadTemplates, DownloadModifiedTemplates, PrintToFile,
// PrintToPrinter; any non-zero value counts as set. Store failures throw as the store does.
OptionValues load_option_values();
// Writes all six flags, 1 or 0, in the same order, and the print settings (the PDF folder
// with its trailing '/'), in one atomic rewrite of the INI file under its lock. The failure
// names the file and the reason; the file is then unchanged.
Status save_option_values(const OptionValues& values, const PrintingChoices& settings);

}  // namespace talvo
