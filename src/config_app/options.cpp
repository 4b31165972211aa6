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

void save_option_values(const OptionValues& values) {
    config_set_upload_modified_records(values.upload_modified_records ? 1 : 0);
    config_set_upload_all_records(values.upload_all_records ? 1 : 0);
    config_set_force_download_templates(values.force_download_templates ? 1 : 0);
    config_set_download_modified_templates(values.download_modified_templates ? 1 : 0);
    config_set_print_to_file(values.print_to_file ? 1 : 0);
    config_set_print_to_printer(values.print_to_printer ? 1 : 0);
}

}  // namespace talvo
