// talvo: the command-line companion. Dispatches to one subcommand per file.
#include <cstdio>
#include <cstring>

#include "tools/talvo/commands.h"

namespace {

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong.
void print_usage(std::FILE* out) {
    std::fputs("usage: talvo COMMAND [ARGS]\n\ncommands:\n", out);
    for (const talvo::tools::Command& entry : talvo::tools::commands()) {
        // The width of 40 is a minimum, so a longer synopsis such as that of compile is printed
        // whole and pushes its summary to the right.
        std::fprintf(out, "  %-40s %s\n", entry.synopsis, entry.summary);
    }
    std::fputs(
        "\nRun 'talvo COMMAND --help' for a command's options.\n"
        "Exit status: 0 success, 1 failure, 2 usage error.\n",
        out);
}

}  // namespace

namespace {

int run(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return talvo::kExitUsage;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 ||
        std::strcmp(command, "help") == 0) {
        print_usage(stdout);
        return talvo::kExitOk;
    }
    if (std::strcmp(command, "--version") == 0) {
        return talvo::tools::print_version("talvo");
    }
    // The help and version words were compared first, so a table entry with one of those names
    // could not be reached. For "talvo show A.pat" argc is 3, and the command gets 2 arguments
    // starting with "show".
    if (const talvo::tools::Command* entry = talvo::tools::find_command(command)) {
        return talvo::tools::run_guarded(*entry, argc - 1, argv + 1);
    }
    talvo::tools::report_error(std::string("talvo: unknown command '") + command + "'");
    print_usage(stderr);
    return talvo::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // finish_output gets the status once the command has ended, and what it returns becomes the
    // exit status.
    return talvo::tools::finish_output("talvo", run(argc, argv));
}
