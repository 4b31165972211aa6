// The six options that every HotSync follows and that printing uses, as the configuration
// program loads and saves them. The check boxes of the options panel are the working copy;
// these values are read from them whenever the options are used.
#pragma once

#include <array>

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

// Reads the six flags from the configuration store, in the order UploadModifiedRecords,
// UploadAllRecords, ForceDownloadTemplates, DownloadModifiedTemplates, PrintToFile,
// PrintToPrinter; any non-zero value counts as set. Store failures throw as the store does.
OptionValues load_option_values();
// Writes all six flags, 1 or 0, one at a time in the same order.
void save_option_values(const OptionValues& values);

}  // namespace talvo
