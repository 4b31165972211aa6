// talvo compile TEMPLATE [--json] [--records DIR] [--pdb DIR] [--strict] [--trace FILE]:
// compiles a template file directly (no configuration, no install directory) and prints a
// summary, or the compiled template as JSON. --records writes every compiled record image as
// the conduit would download it, --pdb the three databases as Palm database files. A line
// whose keyword no pass knows is warned of (--strict: refused). A failure prints
// TEMPLATE:LINE: MESSAGE, the line being read when the compile failed and the compiler's
// message unchanged. When a configuration is found and its archive holds a different file
// under the template's time stamp, the template was changed without a new VKTIMESTAMP: warned
// of, since the conduit would neither download it nor print that stamp's records with it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/config.h"
#include "support/dsstring.h"
#include "support/failure.h"
#include "support/trace.h"
#include "templates/appdefinition.h"
#include "templates/archived_copy.h"
#include "templates/cc_records.h"
#include "templates/field_header.h"
#include "templates/template_databases.h"
#include "tools/common/tool_template.h"
#include "tools/talvo/commands.h"
#include "tools/talvo/compile_output.h"
#include "tools/talvo/template_json.h"

namespace talvo::tools {
namespace {

int print_help() {
    std::printf(
        "usage: talvo %s\n\n"
        "Compiles a charting template (plain or scrambled) and prints a summary.\n\n"
        "  --json          print the compiled template as JSON instead of the summary\n"
        "  --records DIR   write every compiled record image as DIR/%s/NNNN.rec,\n"
        "                  DIR/%s/NNNN.rec and DIR/%s/NNNN.rec, in download order\n"
        "  --pdb DIR       write the three template databases as DIR/%s.pdb,\n"
        "                  DIR/%s.pdb and DIR/%s.pdb, as the conduit downloads them\n"
        "  --strict        fail on a line whose keyword is unknown: exit 1, nothing written\n"
        "  --trace FILE    write the trace log to FILE\n\n"
        "A line whose keyword is no keyword of the template language is skipped, with the\n"
        "warning TEMPLATE:LINE: unknown keyword \"KEYWORD\" (exact, case-sensitive).\n"
        "A compile failure prints TEMPLATE:LINE: MESSAGE and exits 1.\n",
        command_named("compile").synopsis, kTemplateDatabases[0].name, kTemplateDatabases[1].name,
        kTemplateDatabases[2].name, kTemplateDatabases[0].name, kTemplateDatabases[1].name,
        kTemplateDatabases[2].name);
    return kExitOk;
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

// The archive under the time stamp, when a configuration names one; empty when there is
// none (no install directory, no voskari.ini), which is no concern of a compile.
std::string archived_name_for(std::uint32_t stamp) {
    dsstring name;
    try {
        build_archived_template_name(name, stamp);
    } catch (const Anexception&) {
        return "";
    }
    return name.c_str();
}

void warn_if_archive_differs(const std::string& path, const Anappdefinition& app) {
    auto stamp = static_cast<std::uint32_t>(app.timeStamp);
    std::string archived = archived_name_for(stamp);
    std::string reason;
    if (archived.empty() || compare_with_archived_copy(path.c_str(), archived.c_str(), reason) !=
                                ArchivedCopyState::differs) {
        return;
    }
    report_error("talvo: warning: " + path + " has time stamp " + std::to_string(stamp) +
                 ", but the archive holds a different template under it (" + archived +
                 "): give it a new VKTIMESTAMP");
}

// The tool reports a failure itself, in place of the failure alert.
int compile_failure(const std::string& path, const Anappdefinition& app, const char* message) {
    return report_compile_failure(path, app, message);
}

}  // namespace

int cmd_compile(int argc, char** argv) {
    const Command& self = command_named("compile");
    ParsedArgs args =
        parse_args(argc, argv, {"--json", "--strict"}, {"--records", "--pdb", "--trace"});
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
    // Lines that no pass knows are skipped by the compiler; the user hears of each.
    int unknown_keywords = 0;
    app->set_unknown_keyword_hook([&](std::int32_t line, std::string_view keyword) {
        std::string warning = path + ":" + std::to_string(line) + ": unknown keyword \"" +
                              std::string(keyword) + "\"";
        trace_printf("%s\n", warning.c_str());
        report_error(warning);
        ++unknown_keywords;
    });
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
    warn_if_archive_differs(path, *app);

    if (unknown_keywords > 0 && args.has("--strict")) {
        return failure(path + ": " + std::to_string(unknown_keywords) +
                       (unknown_keywords == 1 ? " line" : " lines") +
                       " with an unknown keyword (--strict): nothing written");
    }

    // Both sets are built aside before either replaces anything, so a failure leaves both
    // directories as they were.
    std::vector<std::unique_ptr<StagedOutput>> outputs;
    std::string error;
    if (const std::string* dir = args.value("--records")) {
        StagedOutput& out = *outputs.emplace_back(std::make_unique<StagedOutput>());
        out.option = "--records";
        out.dir = *dir;
        if (!stage_record_folders(*app, out, error)) {
            return failure(error);
        }
    }
    if (const std::string* dir = args.value("--pdb")) {
        StagedOutput& out = *outputs.emplace_back(std::make_unique<StagedOutput>());
        out.option = "--pdb";
        out.dir = *dir;
        if (!stage_palm_databases(*app, out, error)) {
            return failure(error);
        }
    }
    for (const std::unique_ptr<StagedOutput>& out : outputs) {
        if (!commit_output(*out, error)) {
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
