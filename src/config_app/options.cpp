/*
 * Moves the six option flags and the three print settings between the configuration store and
 * plain structs. Loading asks the store for one key at a time, while saving hands all nine values
 * to a single config_set_values call and passes its Status back to the caller.
 */
#include "config_app/options.h"

#include "support/config.h"

namespace talvo {

OptionValues load_option_values() {
    OptionValues values;
    values.upload_modified_records = config_get_upload_modified_records() != 0;
    values.upload_all_records = config_get_upload_all_records() != 0;
    values.force_download_templates = config_get_force_download_templates() != 0;
    values.download_modified_templates = config_get_download_modified_templates() != 0;
    values.print_to_file = config_get_print_to_file() != 0;
    values.print_to_printer = config_get_print_to_printer() != 0;
    return values;
}

PrintingChoices load_printing_choices() {
    PrintingChoices settings;
    // One buffer serves all three getters, so each value is copied out before the next call
    // overwrites it.
    dsstring text;
    config_get_printer_name(text);
    settings.printer_name = text.c_str();
    config_get_pdf_dir(text);
    settings.pdf_dir = text.c_str();
    config_get_paper_size(text);
    settings.paper_size = text.c_str();
    return settings;
}

Status save_option_values(const OptionValues& values, const PrintingChoices& settings) {
    auto flag = [](const char* key, bool on) { return ProfileValue{key, on ? "1" : "0"}; };
    // A folder is stored with its separator, as every folder of the file is.
    std::string pdf_dir = settings.pdf_dir;
    // "/home/a/pdf" becomes "/home/a/pdf/". An empty folder stays empty, since adding the
    // separator would turn "no PDF folder" into the root folder.
    if (!pdf_dir.empty() && pdf_dir.back() != '/') {
        pdf_dir += '/';
    }
    return config_set_values({
        flag(kUploadModifiedRecordsKey, values.upload_modified_records),
        flag(kUploadAllRecordsKey, values.upload_all_records),
        flag(kForceDownloadTemplatesKey, values.force_download_templates),
        flag(kDownloadModifiedTemplatesKey, values.download_modified_templates),
        flag(kPrintToFileKey, values.print_to_file),
        flag(kPrintToPrinterKey, values.print_to_printer),
        {kPrinterNameKey, settings.printer_name},
        {kPdfDirKey, pdf_dir},
        {kPaperSizeKey, settings.paper_size.empty() ? "Letter" : settings.paper_size},
    });
}

}  // namespace talvo
