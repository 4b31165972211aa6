// talvo scramble IN OUT / talvo unscramble IN OUT
#include <cstdio>
#include <string>

#include "support/scramble.h"
#include "tools/talvo/commands.h"

namespace talvo::tools {
namespace {

// Both commands run through this body with their own table name and direction. Version and help
// are answered before the parse error and the operand count are looked at, so --help works without
// IN and OUT.
int convert(const char* name, int argc, char** argv, bool scramble) {
    const Command* self = &command_named(name);
    ParsedArgs args = parse_args(argc, argv, {}, {});
    if (args.version) {
        return print_version("talvo");
    }
    if (args.help) {
        std::printf(
            "usage: talvo %s\n\n%s.\nIN may be plain or scrambled; OUT is replaced whole.\n",
            self->synopsis, self->summary);
        return kExitOk;
    }
    if (!args.error.empty()) {
        return usage_error(*self, args.error);
    }
    if (args.operands.size() != 2) {
        return usage_error(*self, "expected IN and OUT");
    }
    std::string error;
    // A false result leaves the reason in error and ends in kExitFailure, while the wrong
    // arguments caught above end in kExitUsage.
    if (!convert_template_file(args.operands[0].c_str(), args.operands[1].c_str(), scramble,
                               error)) {
        return failure(error);
    }
    return kExitOk;
}

}  // namespace

int cmd_scramble(int argc, char** argv) {
    return convert("scramble", argc, argv, true);
}
int cmd_unscramble(int argc, char** argv) {
    return convert("unscramble", argc, argv, false);
}

}  // namespace talvo::tools
