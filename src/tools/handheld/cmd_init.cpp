// talvo-handheld init DIR [--ram BYTES] [--free BYTES] [--user NAME]: makes the handheld
// directory when needed and writes its card.ini (the card, and the user name when given);
// the databases and the rest of the user information already there are kept.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/terminal_text.h"
#include "base/windows1252.h"
#include "handheld/handheld_directory.h"
#include "tools/handheld/handheld_commands.h"

namespace talvo::tools {
namespace {

constexpr const char* kSynopsis = "init DIR [--ram BYTES] [--free BYTES] [--user NAME]";

int print_help() {
    std::printf(
        "usage: talvo-handheld %s\n\n"
        "Makes the handheld directory DIR (when needed) and writes its card.ini.\n"
        "Databases already in DIR are kept, and so is the user information of a HotSync.\n\n"
        "  --ram BYTES    the RAM size (default 16777216, 16 MiB)\n"
        "  --free BYTES   the free RAM the handheld reports; without it the free RAM is\n"
        "                 the RAM less the sizes of the database files, at every sync\n"
        "  --user NAME    the handheld's user name (UserName in [User] of card.ini; at\n"
        "                 most 40 characters of Windows-1252). Without one ever given the\n"
        "                 user name is DIR's own name\n",
        kSynopsis);
    return kExitOk;
}

}  // namespace

int handheld_init(int argc, char** argv) {
    ParsedArgs args = parse_args(argc, argv, {}, {"--ram", "--free", "--user"});
    if (args.version) {
        return print_version("talvo-handheld");
    }
    if (args.help) {
        return print_help();
    }
    if (!args.error.empty()) {
        return handheld_usage_error("init", kSynopsis, args.error);
    }
    if (args.operands.size() != 1) {
        return handheld_usage_error("init", kSynopsis, "expected one DIR");
    }
    HandheldCard card;
    // Set before the options are read, so the comparison with --free has a RAM size to go by when
    // --ram is absent.
    card.ram_size = kDefaultRamSize;
    const std::string* ram = args.value("--ram");
    const std::string* free = args.value("--free");
    if (ram && !parse_byte_count(*ram, card.ram_size)) {
        return handheld_usage_error("init", kSynopsis,
                                    "--ram takes a number of bytes below 4 GiB: " + *ram);
    }
    if (free && !parse_byte_count(*free, card.free_ram)) {
        return handheld_usage_error("init", kSynopsis,
                                    "--free takes a number of bytes below 4 GiB: " + *free);
    }
    // Compared once both values are known. Without --ram the default of 16777216 applies, so
    // --free 20000000 alone is refused.
    if (free && card.free_ram > card.ram_size) {
        return handheld_usage_error("init", kSynopsis, "--free exceeds the RAM size");
    }
    const std::string* user = args.value("--user");
    if (user) {
        std::string handheld_name;
        // The empty test must come first, as front() and back() need at least one character. Line
        // ends are refused because the name is kept as one line of card.ini. The length is
        // measured on the converted text, where each character is one byte: an accented letter
        // that takes two bytes in UTF-8 counts once towards the 40.
        if (user->empty() || user->find_first_of("\r\n") != std::string::npos ||
            user->front() == ' ' || user->back() == ' ' ||
            !utf8_to_windows1252(*user, handheld_name) ||
            handheld_name.size() > kMaxUserNameBytes) {
            return handheld_usage_error(
                "init", kSynopsis,
                "--user takes a name of 1 to 40 characters of Windows-1252, without line ends "
                "or blanks at its ends: " + *user);
        }
    }

    const std::string& dir = args.operands[0];
    std::error_code ec;
    // Makes missing parent directories too, and an existing directory is no error, so init can be
    // run again on the same DIR.
    std::filesystem::create_directories(dir, ec);
    // The second test sets ec anew. It can be clear while the path is still not a directory, which
    // is why the reason is added to the message only when there is one.
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        return handheld_failure("cannot make the directory " + dir +
                                (ec ? ": " + ec.message() : ""));
    }
    const HandheldDirectory handheld(dir);
    // No value and zero differ here: --free 0 records a handheld with no free RAM, while nullopt
    // leaves the figure to be worked out from the databases.
    if (Status written = handheld.write_card(
            card.ram_size, free ? std::optional<std::uint32_t>(card.free_ram) : std::nullopt);
        !written) {
        return handheld_failure(written.message());
    }
    if (user) {
        HandheldUser info;
        // Read first and changed in place, so writing the user back keeps the other fields that a
        // HotSync left there. A failed read skips the write, and both failures end in the one
        // message below.
        Status done = handheld.read_user(info);
        if (done) {
            // The name is stored as given, in UTF-8; the Windows-1252 copy served only for the
            // check.
            info.name = *user;
            info.named = true;
            done = handheld.write_user(info);
        }
        if (!done) {
            return handheld_failure(done.message());
        }
    }
    // Read back instead of printed from card: without --free, card never received a free RAM
    // figure, and the line should show what the directory now reports.
    HandheldCard now;
    if (Status read = handheld.read_card(now); !read) {
        return handheld_failure(read.message());
    }
    HandheldUser named;
    if (Status read = handheld.read_user(named); !read) {
        return handheld_failure(read.message());
    }
    std::printf("%s: RAM %u bytes, free RAM %u bytes%s\n", dir.c_str(),
                static_cast<unsigned>(now.ram_size), static_cast<unsigned>(now.free_ram),
                free ? "" : " (what the databases leave)");
    // Also prints a name given in an earlier run.
    if (user || named.named) {
        std::printf("%s: user %s\n", dir.c_str(), escape_for_terminal(named.name).c_str());
    }
    return kExitOk;
}

}  // namespace talvo::tools
