/*
 * Holds the table of subcommands and turns their failures into messages and exit statuses. A name
 * given by the user goes through find_command, which may find nothing, while a command looks up
 * its own entry with command_named, where a miss aborts. The entry found is run through
 * run_guarded, so commands can let the two failure types escape. Errors in usage and in the work
 * itself end in different exit codes.
 */
#include "tools/talvo/commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/failure.h"

namespace talvo::tools {

namespace {

// The usage listing follows this order. The table lives as long as the program, so spans, pointers
// and references into it stay valid.
constexpr std::array kCommands = {
    Command{"scramble", "scramble IN OUT", "write a template in the scrambled form", cmd_scramble},
    Command{"unscramble", "unscramble IN OUT", "write a template back as plain text",
            cmd_unscramble},
    Command{"compile",
            "compile TEMPLATE [--json] [--records DIR] [--pdb DIR] [--strict] [--trace FILE]",
            "compile a charting template", cmd_compile},
    Command{"show", "show RECORD.pat [--json]", "show the patient data of a patient-record file",
            cmd_show},
    Command{"chart", "chart TEMPLATE CHART -o RECORD.pat",
            "make a patient-record file from a chart description", cmd_chart},
    Command{"print",
            "print RECORD.pat [--template FILE] [--out FILE|-] [--printer] [--trace FILE] "
            "[--ignore-timestamp]",
            "print a patient-record file as a narrative chart", cmd_print},
};

}  // namespace

std::span<const Command> commands() {
    return kCommands;
}

const Command* find_command(const char* name) {
    for (const Command& entry : kCommands) {
        if (std::strcmp(entry.name, name) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

const Command& command_named(const char* name) {
    const Command* entry = find_command(name);
    if (entry == nullptr) {
        std::abort();  // a name spelled differently in the table and its command
    }
    return *entry;
}

int run_guarded(const Command& command, int argc, char** argv) {
    try {
        // The command's own exit status passes through unchanged. Exceptions of types other than
        // the two caught below are not stopped here.
        return command.run(argc, argv);
    } catch (const Anexception& e) {
        return failure(e.message);
    } catch (const Anassertion_failure& e) {
        return failure(e.message);
    }
}

int usage_error(const Command& command, const std::string& message) {
    report_error(std::string("talvo ") + command.name + ": " + message);
    std::fprintf(stderr, "usage: talvo %s\n", command.synopsis);
    return kExitUsage;
}

int failure(const std::string& message) {
    report_error("talvo: " + message);
    return kExitFailure;
}

}  // namespace talvo::tools
