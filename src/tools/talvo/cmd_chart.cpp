// talvo chart TEMPLATE CHART -o RECORD.pat: makes the patient-record file that the handheld
// would make from the chart description CHART with the template TEMPLATE. The configuration,
// where there is one, only tells whether the record goes into the records folder, whose
// printouts an earlier record of the same name takes with it.
#include <cstdio>
#include <memory>
#include <string>

#include "printout/record_folders.h"
#include "records/arecord.h"
#include "records/patient_record.h"
#include "records/record_files.h"
#include "records/record_folder_lock.h"
#include "records/record_saving.h"
#include "support/failure.h"
#include "tools/common/chart_record.h"
#include "tools/talvo/commands.h"

namespace talvo::tools {
namespace {

// Makes one record file from the command line: cmd_chart checks the arguments, builds the whole
// record in memory and only then turns to the output folder. The -o path is split into folder,
// base name and extension, which together with folders_for fill the RecordFolders that both the
// lock and the save work from. The lock has to be acquired before save_patient_record, which takes
// it as an argument. What the save kept aside is reported afterwards, followed by a line about the
// new record.
int print_help() {
    std::printf(
        "usage: talvo %s\n\n"
        "Makes a patient-record file from a chart description, as the handheld charting\n"
        "program would make it with the template (plain or scrambled).\n\n"
        "  -o RECORD.pat   the patient-record file to write; an earlier file of that name\n"
        "                  holding another record is kept as \"NAME (N).pat\"\n\n"
        "A chart description holds KEY = value lines (// comments, blank lines ignored):\n"
        "  NAME, ID1, ID2, AGE         the patient's texts (AGE a whole number)\n"
        "  AGE UNIT                    years (default), months or days\n"
        "  SEX                         male or female (default)\n"
        "  CHIEF COMPLAINT             the number the record stores; 0 or absent: none\n"
        "  MRN                         medical record number (current layout only)\n"
        "  FORMAT VERSION              record format version, default 2\n"
        "  LAYOUT                      current (default) or old (layout version 0)\n"
        "  TEMPLATE TIMESTAMP          default: the template's own time stamp\n"
        "  NOTE k = text               note k's text (k from 0 to 129)\n"
        "  NOTE k SPACE                note k's space requested\n"
        "  FIELD n = v | v | ...       field n's values in the order of its dbids: a bit\n"
        "                              1 or 0, a string its text, a body-location block\n"
        "                              location numbers 0 to 141 separated by commas;\n"
        "                              an empty value leaves its storage clear\n"
        "An error prints CHART:LINE: MESSAGE and writes nothing.\n",
        command_named("chart").synopsis);
    return kExitOk;
}

// The folders of a record written into dir: with the configured printout and PDF folders when
// dir is the configured records folder, whose records' printouts they hold.
RecordFolders folders_for(const std::string& dir, const std::string& path) {
    // Stays without printout and PDF folders unless the test below succeeds, so a failure while
    // reading the configuration leaves nothing half filled.
    RecordFolders folders;
    try {
        RecordFolders configured = configured_record_folders();
        // A record written elsewhere must not carry the configured folders: its save could then
        // move the printouts of a record in the records folder that merely shares its name.
        if (in_records_folder(configured, path)) {
            folders = configured;
        }
    } catch (const Anexception&) {
        // Without a configuration the record has no printouts.
    }
    // Set last and in every case, so the record goes where -o points even when the configuration
    // spells the same folder differently.
    folders.records = dir;
    return folders;
}

}  // namespace

int cmd_chart(int argc, char** argv) {
    const Command& self = command_named("chart");
    ParsedArgs args = parse_args(argc, argv, {}, {"-o"});
    if (args.version) {
        return print_version("talvo");
    }
    // Help and version are answered before the error and operand checks, so "talvo chart --help"
    // works without TEMPLATE, CHART or -o.
    if (args.help) {
        return print_help();
    }
    if (!args.error.empty()) {
        return usage_error(self, args.error);
    }
    if (args.operands.size() != 2) {
        return usage_error(self, "expected TEMPLATE and CHART");
    }
    const std::string* out_path = args.value("-o");
    // A null value means -o was absent; an empty one names no file, so both are refused before
    // either input is read.
    if (out_path == nullptr || out_path->empty()) {
        return usage_error(self, "-o RECORD.pat is required");
    }
    const std::string& template_path = args.operands[0];
    const std::string& chart_path = args.operands[1];

    std::unique_ptr<Arecord> record = chart_record_from_files(template_path, chart_path);
    // Nothing has been locked or written at this point, which keeps the help text's promise that
    // an error writes nothing.
    if (!record) {
        return kExitFailure;
    }
    std::size_t slash = out_path->rfind('/');
    // The slash stays with the folder, so dir and name joined give the path back: "out/DOE 1
    // 2.pat" splits into "out/" and "DOE 1 2.pat". A path without a slash gives an empty dir and
    // is all name.
    std::string dir = slash == std::string::npos ? std::string() : out_path->substr(0, slash + 1);
    std::string name = out_path->substr(dir.size());
    const std::string base = record_base_of(name);
    RecordFolders folders = folders_for(dir, *out_path);
    // The extension is whatever record_base_of left off the end, so base and extension together
    // spell the name given with -o. This relies on base being the leading part of name.
    folders.recordExtension = name.substr(base.size());
    // Declared outside the if so that it lives until the command returns; a lock scoped to the
    // test would be gone before the save.
    RecordFolderLock lock;
    if (Status locked = lock.acquire(folders); !locked) {
        return failure(*out_path + ": " + locked.message());
    }
    SavedRecord saved = save_patient_record(lock, *record, folders, base);
    // Empty when no earlier record had to be kept. The kept record's name is printed behind dir,
    // while the printouts below are printed just as the save returned them.
    if (!saved.keptRecord.empty()) {
        std::printf("an earlier record of the same name was kept as %s%s\n", dir.c_str(),
                    saved.keptRecord.c_str());
    }
    for (const std::string& other : saved.keptOthers) {
        std::printf("an earlier printout of the same name was kept as %s\n", other.c_str());
    }
    // The time stamp is read back from the record rather than the template, so a TEMPLATE
    // TIMESTAMP line in the chart shows here. The casts give printf the unsigned arguments that %u
    // requires.
    std::printf("%s: %u bytes, template time stamp %u\n", out_path->c_str(),
                static_cast<unsigned>(record->total_size()),
                static_cast<unsigned>(template_timestamp(*record)));
    return kExitOk;
}

}  // namespace talvo::tools
