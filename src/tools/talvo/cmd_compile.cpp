// talvo compile TEMPLATE [--json] [--records DIR] [--pdb DIR] [--trace FILE]: compiles a
// template file directly (no configuration, no install directory) and prints a summary, or
// the compiled template as JSON. --records writes every compiled record image as the conduit
// would download it, --pdb the three databases as Palm database files. A failure prints
// TEMPLATE:LINE: MESSAGE, the line being read when the compile failed and the compiler's message
// unchanged.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "base/bounded_format.h"
#include "handheld/template_palm_databases.h"
#include "platform/atomic_file.h"
#include "records/arecord.h"
#include "support/failure.h"
#include "support/trace.h"
#include "templates/appdefinition.h"
#include "templates/cc_records.h"
#include "templates/field_header.h"
#include "templates/template_databases.h"
#include "tools/talvo/commands.h"
#include "tools/talvo/template_json.h"
#include "tools/talvo/tool_template.h"

namespace talvo::tools {
namespace {

namespace fs = std::filesystem;

int print_help() {
    std::printf(
        "usage: talvo %s\n\n"
        "Compiles a charting template (plain or scrambled) and prints a summary.\n\n"
        "  --json          print the compiled template as JSON instead of the summary\n"
        "  --records DIR   write every compiled record image as DIR/%s/NNNN.rec,\n"
        "                  DIR/%s/NNNN.rec and DIR/%s/NNNN.rec, in download order\n"
        "  --pdb DIR       write the three template databases as DIR/%s.pdb,\n"
        "                  DIR/%s.pdb and DIR/%s.pdb, as the conduit downloads them\n"
        "  --trace FILE    write the trace log to FILE\n\n"
        "A compile failure prints TEMPLATE:LINE: MESSAGE and exits 1.\n",
        command_named("compile").synopsis, kTemplateDatabases[0].name, kTemplateDatabases[1].name,
        kTemplateDatabases[2].name, kTemplateDatabases[0].name, kTemplateDatabases[1].name,
        kTemplateDatabases[2].name);
    return kExitOk;
}

// --records: one file per record, exactly total_size() bytes. Files NNNN.rec left by an
// earlier, larger template are removed so the directory holds this template only.
bool write_database(const fs::path& dir, const std::vector<const Arecord*>& records,
                    std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    static const std::regex kRecordName("[0-9]{4}\\.rec");
    for (const fs::directory_entry& old : fs::directory_iterator(dir, ec)) {
        if (std::regex_match(old.path().filename().string(), kRecordName)) {
            fs::remove(old.path(), ec);
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        char name[16];
        format_bounded(name, sizeof name, "%04zu.rec", i);
        fs::path path = dir / name;
        AtomicFile file;
        if (!file.open(path.string()) ||
            !file.write(records[i]->image(), records[i]->total_size()) || !file.commit(false)) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

bool write_records(const Anappdefinition& app, const std::string& dir, std::string& error) {
    for (const TemplateDatabase& db : kTemplateDatabases) {
        if (!write_database(fs::path(dir) / db.name, template_database_records(app, db.kind),
                            error)) {
            return false;
        }
    }
    return true;
}

void print_summary(const std::string& path, const Anappdefinition& app) {
    std::printf("template: %s\n", path.c_str());
    std::printf("time stamp: %d (%s)\n", app.timeStamp,
                field_header::time_text(app.theFieldHeaderRecord));
    std::printf("categories: %d\n", cc_header::num_categories(app.theCCHeaderRecord));
    std::printf("chief complaints: %d\n", app.lstCCRecords.count());
    std::printf("sections: %d\n", app.numSections);
    std::printf("subsections: %d\n", app.numSubSections);
    std::printf("fields: %d\n", app.numFields);
    std::printf("bits required: %d\n", app.numBitsRequired);
    std::printf("strings required: %d\n", app.numStringsRequired);
}

// The tool reports a failure itself, in place of the failure alert.
int compile_failure(const std::string& path, const Anappdefinition& app, const char* message) {
    return report_compile_failure(path, app, message);
}

}  // namespace

int cmd_compile(int argc, char** argv) {
    const Command& self = command_named("compile");
    ParsedArgs args = parse_args(argc, argv, {"--json"}, {"--records", "--pdb", "--trace"});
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
        return usage_error(self, "expected one TEMPLATE");
    }
    const std::string& path = args.operands[0];
    if (const std::string* trace_file = args.value("--trace")) {
        if (!trace_start(trace_file->c_str())) {
            return failure("cannot open trace file " + *trace_file + ": " + std::strerror(errno));
        }
    }

    auto app = std::make_unique<Anappdefinition>();
    // A compile failure is reported below as TEMPLATE:LINE: MESSAGE; marking the failure as
    // reported keeps the failure alert from repeating it.
    failure_state().failure_reported = true;
    try {
        app->build(path.c_str());
    } catch (const Anexception& e) {
        return compile_failure(path, *app, e.message);
    } catch (const Anassertion_failure& e) {
        return compile_failure(path, *app, e.message);
    }
    failure_state().failure_reported = false;

    if (const std::string* dir = args.value("--records")) {
        std::string error;
        if (!write_records(*app, *dir, error)) {
            return failure(error);
        }
    }
    if (const std::string* dir = args.value("--pdb")) {
        std::string error;
        if (!write_template_palm_databases(*app, *dir, error)) {
            return failure(error);
        }
    }
    if (args.has("--json")) {
        std::printf("%s\n", template_json(*app).dump(2).c_str());
    } else {
        print_summary(path, *app);
    }
    return kExitOk;
}

}  // namespace talvo::tools
