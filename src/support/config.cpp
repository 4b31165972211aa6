/*
 * Reads and writes the program's settings in one section of an INI file. The file's path is looked
 * up through the registry on first need and then kept in the shared config_state, which the
 * getters, the setters and the lock all reach through ini_path. Any of them can therefore throw
 * when it is the first to need the path. The named functions at the end tie each key to its kind
 * of value: text, directory or flag.
 */
#include "support/config.h"

#include "base/bounded_format.h"
#include "base/terminal_text.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/replaced_file.h"
#include "support/failure.h"
#include "support/file_helpers.h"
#include "support/trace.h"

namespace talvo {
namespace {

// Size of the buffer that receives the install directory from the registry.
constexpr std::size_t kInstallDirBufferSize = 512;
// Size of the buffer that receives a text value (at most 255 characters).
constexpr std::size_t kValueBufferSize = 256;

// Looks up the INI path while it is unknown.
const char* ini_path() {
    dsstring& path = config_state().ini_path;
    if (path.length() > 0) {
        return path.c_str();
    }
    char install_dir[kInstallDirBufferSize];
    install_dir[0] = '\0';
    {
        RegistryKey key(kBrenmoorKey);
        check_exception(key.is_open(), EXC_general, "Couldn't find talvo install directory");
        // A missing value leaves the empty text.
        key.query_string(kInstallDirValue, install_dir, sizeof install_dir);
        trace_printf("Installdir value = %s\n", escape_control_bytes(install_dir).c_str());
    }
    // The two texts are joined with no separator put in between, so one of them has to bring it.
    path.assign(install_dir);
    path.append(kIniFileName);
    trace_printf("Found .ini file name: %s\n", escape_control_bytes(path.c_str()).c_str());
    check_exception(file_exists(path.c_str()), EXC_general, "Ini file does not exist");
    return path.c_str();
}

}  // namespace

// The state is built on the first call, so it can be used whatever order other static objects are
// set up in.
ConfigState& config_state() {
    static ConfigState state;
    return state;
}

// Emptying the path makes the next access look it up again. A pointer got earlier from
// config_ini_path belongs to the old text and must not be used after this.
void reset_config_state() {
    config_state() = ConfigState{};
}

const char* config_ini_path() {
    return ini_path();
}

// The lock is on the folder of the INI file, so the path has to be found first; a failed lookup
// throws out of the constructor.
ConfigLock::ConfigLock() {
    // Advisory: a folder that cannot be locked (another machine's file system, no right to
    // read it) leaves the reads and writes as they were without it.
    lock_.acquire_folder(directory_of(ini_path()), true);
}

// The lock is held until the function returns, and the values go to the file in one call rather
// than one write for each. An empty list still makes that call.
Status config_set_values(const std::vector<ProfileValue>& values) {
    ConfigLock lock;
    for (const ProfileValue& value : values) {
        trace_printf("Saving %s=%s\n", value.key.c_str(),
                     escape_control_bytes(value.text.c_str()).c_str());
    }
    return write_private_profile_values(kConfigSection, values, ini_path());
}

// A key that is not there gives the empty text, so callers cannot tell it from a key with an empty
// value.
void config_get_text(const char* key, dsstring& out) {
    const char* path = ini_path();
    char value[kValueBufferSize];
    get_private_profile_string(kConfigSection, key, "", value, sizeof value, path);
    out.assign(value);
}

// The default of 0 means that a flag nobody has set reads as off.
std::int32_t config_get_flag(const char* key) {
    return get_private_profile_int(kConfigSection, key, 0, ini_path());
}

void config_set_flag(const char* key, std::int32_t value) {
    const char* path = ini_path();
    // The longest value, "-2147483648", takes 11 characters and the terminator, so 16 bytes hold
    // every int32.
    char text[16];
    format_bounded(text, sizeof text, "%d", static_cast<int>(value));
    write_private_profile_string(kConfigSection, key, text, path);
}

void config_get_directory(const char* key, dsstring& out) {
    config_get_text(key, out);
    std::int32_t length = out.length();
    // "/data/records" becomes "/data/records/", so callers can append a file name directly. An
    // empty value stays empty: a "/" added to it would turn a directory that is not set into the
    // root, and the index length - 1 would be -1.
    if (length > 0 && out.c_str()[length - 1] != '/') {
        out.append("/");
        trace_printf("%s has no trailing separator, taken as %s\n", key,
                     escape_control_bytes(out.c_str()).c_str());
    }
}

void config_get_patient_record_dir(dsstring& out) {
    config_get_directory(kPatientRecordDirKey, out);
}
void config_get_printout_dir(dsstring& out) {
    config_get_directory(kPrintoutDirKey, out);
}
void config_get_template_archive_dir(dsstring& out) {
    config_get_directory(kTemplateArchiveDirKey, out);
}
// Read as plain text, since a separator added by config_get_directory would spoil a file name; the
// printer name and the paper size are read the same way.
void config_get_current_app_def_file(dsstring& out) {
    config_get_text(kCurrentAppDefFileKey, out);
}
void config_get_trace_file_name(dsstring& out) {
    config_get_text(kTraceFileNameKey, out);
}
void config_get_printer_name(dsstring& out) {
    config_get_text(kPrinterNameKey, out);
}
void config_get_pdf_dir(dsstring& out) {
    config_get_directory(kPdfDirKey, out);
}
void config_get_paper_size(dsstring& out) {
    config_get_text(kPaperSizeKey, out);
}

// The flag getters return the stored number as it is, not reduced to 0 or 1, so test them against
// zero.
std::int32_t config_get_upload_modified_records() {
    return config_get_flag(kUploadModifiedRecordsKey);
}
std::int32_t config_get_upload_all_records() {
    return config_get_flag(kUploadAllRecordsKey);
}
std::int32_t config_get_download_modified_templates() {
    return config_get_flag(kDownloadModifiedTemplatesKey);
}
std::int32_t config_get_force_download_templates() {
    return config_get_flag(kForceDownloadTemplatesKey);
}
std::int32_t config_get_print_to_file() {
    return config_get_flag(kPrintToFileKey);
}
std::int32_t config_get_print_to_printer() {
    return config_get_flag(kPrintToPrinterKey);
}

// Each flag setter makes a write of its own; settings that belong together can go through
// config_set_values in one.
void config_set_upload_modified_records(std::int32_t value) {
    config_set_flag(kUploadModifiedRecordsKey, value);
}
void config_set_upload_all_records(std::int32_t value) {
    config_set_flag(kUploadAllRecordsKey, value);
}
void config_set_download_modified_templates(std::int32_t value) {
    config_set_flag(kDownloadModifiedTemplatesKey, value);
}
void config_set_force_download_templates(std::int32_t value) {
    config_set_flag(kForceDownloadTemplatesKey, value);
}
void config_set_print_to_file(std::int32_t value) {
    config_set_flag(kPrintToFileKey, value);
}
void config_set_print_to_printer(std::int32_t value) {
    config_set_flag(kPrintToPrinterKey, value);
}

// The directory comes with its separator, so the tail is simply appended: time stamp 1700000000
// adds "app_def_1700000000.txt". With no archive directory set, the result is that bare file name.
// The largest time stamp has 10 digits, which makes a tail of 22 characters and fits the buffer.
void build_archived_template_name(dsstring& out, std::uint32_t timestamp) {
    config_get_template_archive_dir(out);
    char tail[32];
    format_bounded(tail, sizeof tail, "app_def_%u.txt", static_cast<unsigned>(timestamp));
    out.append(tail);
    trace_label_text("built appdef filename: ", escape_control_bytes(out.c_str()).c_str());
}

}  // namespace talvo
