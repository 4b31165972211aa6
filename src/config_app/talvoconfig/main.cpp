// talvoconfig: sets the options that every HotSync follows, lists the saved patient records
// and printouts, prints a record again and deletes old files.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "base/build_version.h"
#include "config_app/about_box.h"
#include "config_app/config_window.h"
#include "config_app/outermost.h"

namespace {

// The 255 in the text is kExitAssertion, which is -1: the system keeps the low eight bits of an
// exit status.
void print_help() {
    std::printf(
        "usage: talvoconfig [--help] [--version] [Qt options]\n\n"
        "The TALVO configuration program. Sets the six options that every HotSync follows\n"
        "(upload modified or all records, download modified templates or force the\n"
        "download, print to a file and to the printer), lists the saved patient records and\n"
        "printouts, prints a record again, opens a printout or a record's chart in a\n"
        "viewer, and deletes old files.\n\n"
        "The configuration is voskari.ini in the install directory, found through\n"
        "TALVO_INSTALL_DIR or the first line of /etc/talvo/installdir.\n\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n\n"
        "Exit codes: 0 when the window was closed, 1 when a failure ended the program,\n"
        "255 when an internal check failed, 2 for a bad command line.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // This runs before QApplication exists, so help and version work without a display. The first
    // of these options found decides, and whatever else stands on the command line is then not
    // checked.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            print_help();
            return talvo::kExitOk;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("talvoconfig %s (%s)\n", talvo::build_version(), talvo::kAboutText);
            return talvo::kExitOk;
        }
    }
    // QApplication takes argc by reference and removes the options it recognises from argc and
    // argv, which is why the check for unknown arguments has to come after it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talvoconfig"));
    QApplication::setApplicationDisplayName(QStringLiteral("TALVO Config"));
    QApplication::setApplicationVersion(QString::fromLatin1(talvo::build_version()));
    // Desktops use this name to match the window with its desktop entry, for example to find its
    // icon under Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("talvoconfig"));
    // Qt has taken its own options out of argv; anything left is not ours.
    for (int i = 1; i < argc; ++i) {
        // The first argument left over ends the program, so a single one is named even when
        // several are unknown.
        std::fprintf(stderr, "talvoconfig: unknown argument '%s' (see --help)\n", argv[i]);
        return talvo::kExitUsage;
    }
    return talvo::run_talvoconfig();
}
