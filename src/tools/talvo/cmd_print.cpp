// talvo print RECORD.pat [--template FILE] [--out FILE|-] [--printer] [--trace FILE]
// [--ignore-timestamp]: prints a patient-record file as the narrative chart, with the template
// it was charted with. Without --template the template is selected as the configuration
// program selects it (the current template, then the archive, through the configuration; a
// current template changed without a new time stamp gives way to its archived copy, warned of);
// with it, that file is compiled and used, and only when its time stamp is the record's.
// The text printout goes to --out (- for standard output); --printer prints on the printer
// of the print settings, with the text printout when --out is given too; with neither, the text
// printout goes to the printout directory under the record file's own name.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_functions.h"
#include "printout/print_patient_record.h"
#include "printout/print_settings.h"
#include "printout/record_folders.h"
#include "records/arecord.h"
#include "records/patient_record.h"
#include "records/record_files.h"
#include "records/record_folder_lock.h"
#include "records/record_saving.h"
#include "support/config.h"
#include "support/dsstring.h"
#include "support/failure.h"
#include "support/trace.h"
#include "templates/archived_copy.h"
#include "templates/template_registry.h"
#include "templates/template_selection.h"
#include "tools/common/tool_template.h"
#include "tools/talvo/commands.h"

namespace talvo::tools {
namespace {

// A printout of one record is far smaller than this.
constexpr std::size_t kMaxPrintoutBytes = std::size_t{256} << 20;

namespace fs = std::filesystem;

int print_help() {
    std::printf(
        "usage: talvo %s\n\n"
        "Prints a patient-record file as the narrative chart, with the template it was\n"
        "charted with.\n\n"
        "  --template FILE     compile FILE and print with it; refused when its time stamp\n"
        "                      is not the record's template time stamp\n"
        "  --ignore-timestamp  with --template: print even when the time stamps differ\n"
        "  --out FILE|-        write the text printout to FILE (- for standard output)\n"
        "  --printer           print on the printer: the CUPS destination PrinterName\n"
        "                      names (else the default one) on the PaperSize paper\n"
        "                      (Letter or A4), or as a PDF file in the folder PdfDir\n"
        "                      (or TALVO_PRINT_TO_PDF) names; with --out, the text\n"
        "                      printout is written too\n"
        "  --trace FILE        write the trace log to FILE\n\n"
        "Without --template the template is selected as the configuration program does:\n"
        "the current template (CurrentAppDefFile), then the archive (TemplateArchiveDir),\n"
        "through voskari.ini in the install directory (TALVO_INSTALL_DIR or the first line\n"
        "of /etc/talvo/installdir). When the archive holds a different file under the\n"
        "current template's time stamp (the template was changed without a new\n"
        "VKTIMESTAMP), records of that stamp print with the archived copy, with a warning.\n"
        "Without --out and --printer the printout is written to\n"
        "PrintoutDir as \"PATIENT ID1 ID2.txt\". A record of a newer format version than 2\n"
        "is refused. A chart the printer did not take is a failure: nothing is reported\n"
        "as printed that was not.\n",
        command_named("print").synopsis);
    return kExitOk;
}

// A private temporary directory, removed with its content.
class ScratchDir {
  public:
    ScratchDir() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        std::string pattern = (ec ? fs::path("/tmp") : base) / "talvo-print-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) {
            path_ = buffer.data();
        }
    }
    ~ScratchDir() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// Copies the printout file to standard output; false on a read or write error.
bool copy_to_stdout(const std::string& path) {
    std::string text;
    if (!read_whole_file(path.c_str(), kMaxPrintoutBytes, text)) {
        return false;
    }
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

// The current template was edited without a new time stamp, and the selection printed with
// the archived copy of that stamp in its place: the user must know, to give it a new one.
void warn_if_archived_copy_serves(const Anappdefinition& app) {
    const CurrentTemplateCheck* conflict = current_template_conflict();
    if (conflict == nullptr || &app == template_registry().currentTemplate ||
        static_cast<std::uint32_t>(app.timeStamp) != conflict->timeStamp) {
        return;
    }
    report_error("talvo: warning: the current template " + conflict->currentPath +
                 " was changed without a new VKTIMESTAMP: printed with the archived copy " +
                 conflict->archivedPath + " of time stamp " + std::to_string(conflict->timeStamp));
}

// The template for the record: the one --template names, or the one the configuration
// selects. Null after reporting why there is none.
const Anappdefinition* template_for(const Arecord& record, const ParsedArgs& args,
                                    const std::string& record_path) {
    const std::string* template_path = args.value("--template");
    if (template_path == nullptr) {
        const Anappdefinition* app = find_template_for_record(record);
        if (app == nullptr) {
            failure("Couldn't find matching template for patient record.");
        } else {
            warn_if_archived_copy_serves(*app);
        }
        return app;
    }
    std::unique_ptr<Anappdefinition> compiled = compile_template_file(*template_path);
    if (!compiled) {
        return nullptr;
    }
    std::uint32_t wanted = template_timestamp(record);
    std::uint32_t stamp = static_cast<std::uint32_t>(compiled->timeStamp);
    if (stamp != wanted && !args.has("--ignore-timestamp")) {
        failure(record_path + " was charted with the template of time stamp " +
                std::to_string(wanted) + ", but " + *template_path + " has time stamp " +
                std::to_string(stamp) +
                "; printed with another template the chart would be wrong "
                "(--ignore-timestamp prints it anyway)");
        return nullptr;
    }
    return add_compiled_template(std::move(compiled));
}

// The system's failure texts name no file: the message with the file it concerns in front,
// and what the user needs to know behind.
std::string located_failure(const char* message, const Arecord& record,
                            const std::string& record_path) {
    const std::string text = message;
    if (text == "Ini file does not exist") {
        return std::string(config_state().ini_path.c_str()) + ": " + text;
    }
    if (text == "Failure opening template file") {
        // The current template is compiled first; when it exists, the archive's copy failed.
        const TemplateRegistry& registry = template_registry();
        dsstring path;
        if (registry.currentTemplate == nullptr) {
            path.assign(registry.currentTemplatePath.c_str());
        } else {
            build_archived_template_name(path, template_timestamp(record));
        }
        if (path.length() == 0) {
            return std::string(config_state().ini_path.c_str()) + ": " + text +
                   ": CurrentAppDefFile names no file";
        }
        return std::string(path.c_str()) + ": " + text + ": " + open_failure_reason(path.c_str());
    }
    if (text == "NULL catrec") {
        return record_path + ": " + text + " (chief complaint " +
               std::to_string(chief_complaint_number(record)) + " is not in the template)";
    }
    if (text == "invalid bitnum" || text == "Invalid string number") {
        return record_path + ": " + text;
    }
    return text;
}

// Where the record's printout and PDF go when the command names them: the files of the record
// file's own base name ("NAME ID1 ID2 (2)" for "NAME ID1 ID2 (2).pat") in the configured
// folders, claimed under the records folder's lock.
struct PrintTarget {
    RecordFolders folders;
    // The folders come from a configuration that names a records folder, whose records' printouts
    // these are; without one, only a PDF folder is known.
    bool configured = false;
    std::string base;
    RecordFolderLock lock;
};

// Why the printout or PDF of base may not be written for record: the records folder holds
// another record under that name, whose printouts they are. Empty when they may be written.
std::string foreign_files(const PrintTarget& target, const Arecord& record, bool to_file) {
    const std::string own = record_path(target.folders, target.base);
    struct stat st {};
    if (::lstat(own.c_str(), &st) != 0 ||
        file_holds_bytes(own, record.image(), record.total_size())) {
        return {};
    }
    const std::string printout = to_file ? printout_path(target.folders, target.base)
                                         : pdf_path(target.folders, target.base);
    return printout + " is the printout of another record (" + own +
           "); print with --out FILE instead";
}

int print_record(const Arecord& record, const Anappdefinition& app, const ParsedArgs& args,
                 const PrintTarget& target) {
    const std::string* out = args.value("--out");
    bool to_printer = args.has("--printer");
    const char* output_name = target.base.c_str();
    if (out != nullptr && *out == "-") {
        ScratchDir scratch;
        if (!scratch.ok()) {
            return failure("cannot make a temporary directory for the printout");
        }
        std::string path = scratch.file("printout.txt");
        print_patient_record_to(record, app, path.c_str(), to_printer, output_name);
        if (!copy_to_stdout(path)) {
            return failure("cannot write the printout to standard output");
        }
        if (to_printer) {
            std::fprintf(stderr, "printed on the printer\n");
        }
        return kExitOk;
    }
    if (out != nullptr) {
        print_patient_record_to(record, app, out->c_str(), to_printer, output_name);
        std::printf("printout: %s\n", out->c_str());
    } else if (to_printer) {
        print_patient_record_to(record, app, "", true, output_name);
    } else {
        std::string path = printout_path(target.folders, target.base);
        trace_label_text("Print file name: ", path.c_str());
        print_patient_record_to(record, app, path.c_str(), false, output_name);
        std::printf("printout: %s\n", path.c_str());
    }
    if (to_printer) {
        std::printf("printed on the printer\n");
    }
    return kExitOk;
}

// The folders that the printout and PDF go to. Without a configuration only a PDF folder of
// TALVO_PRINT_TO_PDF can be named (with --printer); otherwise the configuration's failure
// passes.
RecordFolders print_folders(const ParsedArgs& args, bool& configured) {
    try {
        RecordFolders folders = configured_record_folders();
        configured = !folders.records.empty();
        return folders;
    } catch (const Anexception&) {
        if (args.value("--out") == nullptr && !args.has("--printer")) {
            throw;
        }
    }
    RecordFolders folders;
    std::string pdfs = read_print_settings().pdf_dir;
    if (!pdfs.empty()) {
        folders.pdfs = folder_with_separator(pdfs);
    }
    return folders;
}

}  // namespace

int cmd_print(int argc, char** argv) {
    const Command& self = command_named("print");
    ParsedArgs args = parse_args(argc, argv, {"--ignore-timestamp", "--printer"},
                                 {"--template", "--out", "--trace"});
    if (args.version) {
        return print_version("talvo");
    }
    if (args.help) {
        return print_help();
    }
    if (!args.error.empty()) {
        return usage_error(self, args.error);
    }
    if (args.operands.size() != 1) {
        return usage_error(self, "expected one RECORD.pat");
    }
    if (args.has("--ignore-timestamp") && args.value("--template") == nullptr) {
        return usage_error(self, "--ignore-timestamp needs --template");
    }
    if (const std::string* out = args.value("--out"); out != nullptr && out->empty()) {
        return usage_error(self, "--out needs a file name, or - for standard output");
    }
    if (const std::string* trace_file = args.value("--trace")) {
        if (!trace_start(trace_file->c_str())) {
            return failure("cannot open trace file " + *trace_file + ": " + std::strerror(errno));
        }
    }
    // The command reports every failure itself, in place of the failure alert.
    failure_state().failure_reported = true;

    const std::string& record_path = args.operands[0];
    // The printout and the PDF take the record file's own name, under the records folder's
    // lock, so a sync cannot rename or write them meanwhile.
    const bool to_file = args.value("--out") == nullptr && !args.has("--printer");
    PrintTarget target;
    target.base = record_base_of(file_name_of(record_path));
    bool names_files = false;  // the printout or PDF goes into the configured folders
    if (to_file || args.has("--printer")) {
        try {
            target.folders = print_folders(args, target.configured);
        } catch (const Anexception& e) {
            return failure(located_failure(e.message, Arecord(), record_path));
        }
        const bool to_pdf = args.has("--printer") && target.folders.pdfs.has_value();
        names_files = target.configured && (to_file || to_pdf);
        if (names_files) {
            Status locked = target.lock.acquire(target.folders);
            // A records folder that does not exist has no sync running into it.
            if (!locked && locked.error() != ENOENT) {
                return failure(locked.message());
            }
        }
    }
    auto record = std::make_unique<Arecord>();
    read_patient_record_file(record_path.c_str(), *record);
    if (names_files) {
        std::string foreign = foreign_files(target, *record, to_file);
        if (!foreign.empty()) {
            return failure(record_path + ": not printed: " + foreign);
        }
    }
    trace_label_text("Trying to print patient: ", patient_name(*record));
    if (record_format_version(*record) > kMaxRecordFormatVersion) {
        return failure(record_path + ": record created with a newer program (format version " +
                       std::to_string(record_format_version(*record)) +
                       "); this program prints versions up to " +
                       std::to_string(kMaxRecordFormatVersion));
    }
    try {
        const Anappdefinition* app = template_for(*record, args, record_path);
        if (app == nullptr) {
            return kExitFailure;
        }
        return print_record(*record, *app, args, target);
    } catch (const Anexception& e) {
        trace_printf("%s\n", e.message);
        return failure(located_failure(e.message, *record, record_path));
    } catch (const Anassertion_failure& e) {
        trace_printf("%s\n", e.message);
        return failure(located_failure(e.message, *record, record_path));
    }
}

}  // namespace talvo::tools
