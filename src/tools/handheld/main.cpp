// talvo-handheld: the handheld stand-in. Makes and inspects handheld directories: sets the
// handheld's memory and user, charts patient records into the patient database, lists
// databases and records, and plays the handheld in a HotSync over a real link.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/failure.h"
#include "tools/handheld/handheld_commands.h"

namespace talvo::tools {
namespace {

// One command table drives the program: print_usage lists its rows and run looks the first
// argument up in it, so a row added there is both shown and callable. run hands the chosen handler
// the arguments from the command's own name on, and turns the two failure types it catches into a
// message and a failure status. The usage-error, failure and byte-count helpers have external
// linkage because the handlers in other files share them. The status run returns goes through
// finish_output on its way to becoming the exit status.
struct HandheldCommand {
    const char* name;
    const char* synopsis;
    const char* summary;
    int (*run)(int argc, char** argv);
};

constexpr HandheldCommand kCommands[] = {
    {"init", "init DIR [--ram BYTES] [--free BYTES] [--user NAME]",
     "make a handheld directory, set its memory and user", handheld_init},
    {"chart", "chart DIR TEMPLATE CHART", "chart a patient record into the patient database",
     handheld_chart},
    {"list", "list DIR [DATABASE] [--json]", "list the databases, or one database's records",
     handheld_list},
    {"hotsync", "hotsync DIR (--net|--serial|--serial-net) WHERE",
     "play the handheld in a HotSync over a real link", handheld_hotsync},
};

void print_usage(std::FILE* out) {
    std::fputs("usage: talvo-handheld COMMAND [ARGS]\n\ncommands:\n", out);
    for (const HandheldCommand& entry : kCommands) {
        // The width of 40 is a minimum: a longer synopsis, such as the 51 characters of init's, is
        // printed whole and pushes its summary to the right.
        std::fprintf(out, "  %-40s %s\n", entry.synopsis, entry.summary);
    }
    std::fputs(
        "\nA handheld is a directory: one NAME.pdb (Palm database file) per database,\n"
        "card.ini (RAM size and free RAM in bytes, the user name) and HotSync.log.\n"
        "Run 'talvo-handheld COMMAND --help' for a command's options.\n"
        "Exit status: 0 success, 1 failure, 2 usage error.\n",
        out);
}

}  // namespace

int handheld_usage_error(const char* command, const char* synopsis, const std::string& message) {
    report_error(std::string("talvo-handheld ") + command + ": " + message);
    std::fprintf(stderr, "usage: talvo-handheld %s\n", synopsis);
    return kExitUsage;
}

int handheld_failure(const std::string& message) {
    report_error("talvo-handheld: " + message);
    return kExitFailure;
}

bool parse_byte_count(const std::string& text, std::uint32_t& out) {
    // strtoull would accept leading spaces and a sign, and would wrap "-1" to a huge value, so
    // only digits get through. Ten characters are enough for 4294967295 and cannot overflow the
    // 64-bit conversion, which is why errno needs no check.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // Ten digits can still be too many: "4294967295" passes and "4294967296" is refused. out is
    // left untouched on failure.
    if (value > 0xFFFFFFFFu) {
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace talvo::tools

namespace {

int run(int argc, char** argv) {
    using namespace talvo;
    using namespace talvo::tools;
    if (argc < 2) {
        print_usage(stderr);
        return kExitUsage;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 ||
        std::strcmp(command, "help") == 0) {
        print_usage(stdout);
        return kExitOk;
    }
    if (std::strcmp(command, "--version") == 0) {
        return print_version("talvo-handheld");
    }
    for (const HandheldCommand& entry : kCommands) {
        if (std::strcmp(entry.name, command) == 0) {
            try {
                // The command name becomes the handler's argv[0]: for "talvo-handheld list DIR" it
                // gets argc 2 with "list" and "DIR".
                return entry.run(argc - 1, argv + 1);
            } catch (const talvo::Anexception& e) {
                return handheld_failure(e.message);
            } catch (const talvo::Anassertion_failure& e) {
                return handheld_failure(e.message);
            }
        }
    }
    report_error(std::string("talvo-handheld: unknown command '") + command + "'");
    print_usage(stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    return talvo::tools::finish_output("talvo-handheld", run(argc, argv));
}
