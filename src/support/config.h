// The configuration store: the named values of section "VOSKARI" of voskari.ini, the INI
// file in the install directory that the registry names. Nothing is cached but the INI
// path: every reader goes to the file, so a value saved by one process is seen by the next
// read in any other. Text keys default to the empty text, flag keys to 0.
//
// Every reader and writer first makes sure that the INI path is known. While it is empty,
// an access looks it up: the registry key that cannot be opened throws Anexception
// "Couldn't find talvo install directory" (and the next access tries again); otherwise the
// path (install directory directly followed by "voskari.ini") is stored, and when no file
// is there this one access throws "Ini file does not exist" (later accesses read defaults).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file_lock.h"
#include "platform/profile.h"
#include "platform/status.h"
#include "support/dsstring.h"

namespace talvo {

inline constexpr const char* kConfigSection = "VOSKARI";
inline constexpr const char* kIniFileName = "voskari.ini";

// Text keys.
inline constexpr const char* kPatientRecordDirKey = "PatientRecordDir";
inline constexpr const char* kPrintoutDirKey = "PrintoutDir";
inline constexpr const char* kTemplateArchiveDirKey = "TemplateArchiveDir";
inline constexpr const char* kCurrentAppDefFileKey = "CurrentAppDefFile";
inline constexpr const char* kTraceFileNameKey = "TraceFileName";
// Printing: where "print to printer" goes and on what paper.
inline constexpr const char* kPrinterNameKey = "PrinterName";
inline constexpr const char* kPdfDirKey = "PdfDir";
inline constexpr const char* kPaperSizeKey = "PaperSize";
// Flag keys.
inline constexpr const char* kUploadModifiedRecordsKey = "UploadModifiedRecords";
inline constexpr const char* kUploadAllRecordsKey = "UploadAllRecords";
inline constexpr const char* kDownloadModifiedTemplatesKey = "DownloadModifiedTemplates";
inline constexpr const char* kForceDownloadTemplatesKey = "ForceDownloadTemplates";
inline constexpr const char* kPrintToFileKey = "PrintToFile";
inline constexpr const char* kPrintToPrinterKey = "PrintToPrinter";

// Reads a text key (at most 255 characters; a longer value is cut) into out.
void config_get_text(const char* key, dsstring& out);
// A directory setting (the text of key): a value without its trailing '/' is taken as the
// directory, so '/' is added (and the fact traced); an empty value stays empty (the working
// directory).
void config_get_directory(const char* key, dsstring& out);
// The integer stored under a flag key, 0 when absent; any non-zero value counts as set.
std::int32_t config_get_flag(const char* key);
// Writes the integer as decimal text. A failed write is not reported.
void config_set_flag(const char* key, std::int32_t value);

// Directory values end with a path separator; file names are appended to them directly.
void config_get_patient_record_dir(dsstring& out);
void config_get_printout_dir(dsstring& out);
void config_get_template_archive_dir(dsstring& out);
void config_get_current_app_def_file(dsstring& out);
void config_get_trace_file_name(dsstring& out);  // empty: no trace
// The CUPS destination to print on; empty: the default destination.
void config_get_printer_name(dsstring& out);
// The folder that printed charts are written to as PDF files instead of a printer; a
// directory setting (ends with '/' when not empty); empty: print on the printer.
void config_get_pdf_dir(dsstring& out);
// The paper as written ("Letter", "A4", or anything else the file holds); empty: not set.
void config_get_paper_size(dsstring& out);

std::int32_t config_get_upload_modified_records();
std::int32_t config_get_upload_all_records();
std::int32_t config_get_download_modified_templates();
std::int32_t config_get_force_download_templates();
std::int32_t config_get_print_to_file();
std::int32_t config_get_print_to_printer();

void config_set_upload_modified_records(std::int32_t value);
void config_set_upload_all_records(std::int32_t value);
void config_set_download_modified_templates(std::int32_t value);
void config_set_force_download_templates(std::int32_t value);
void config_set_print_to_file(std::int32_t value);
void config_set_print_to_printer(std::int32_t value);

// The INI file's path (looked up as every access does).
const char* config_ini_path();

// Writes every value in one atomic rewrite of the INI file, holding the ConfigLock, so that
// a reader never sees half of a change. A failure (a read-only file, a full disk) names the
// file and the reason; the file is then as it was.
Status config_set_values(const std::vector<ProfileValue>& values);

// Held while a series of values is read that must come from one version of the file (the
// conduit's options at the start of a HotSync): config_set_values waits for it, and it for
// a save in progress. An advisory lock on the INI file's folder.
class ConfigLock {
  public:
    ConfigLock();

  private:
    FileLock lock_;
};

// The path of the archived copy of the template with this time stamp: TemplateArchiveDir,
// "app_def_", the time stamp as an unsigned decimal number, ".txt". Traces
// "built appdef filename: " with it.
void build_archived_template_name(dsstring& out, std::uint32_t timestamp);

// Process-wide configuration state: the INI path, empty until it has been found.
struct ConfigState {
    dsstring ini_path;
};
ConfigState& config_state();
void reset_config_state();

}  // namespace talvo
