// The print system of the running program. The real one (CUPS, or PDF files in the
// settings' PDF folder) lives in the library libtalvoprint.so, loaded at the first call and
// kept for the life of the process, so that a program that never prints does not load cairo,
// CUPS and their libraries. The library is found as the program's libraries are (its
// RUNPATH: the private library folder when installed, the build tree's when built).
#pragma once

#include <memory>
#include <string>

#include "platform/printing.h"

namespace talvo {

// The library's file name, for messages and the install.
inline constexpr const char* kPrintLibrary = "libtalvoprint.so";

// A new print system. Should the library not load, the system it gives fails every context
// with the loader's message ("Couldn't initialize printer ...: ..."), so that the fault is
// told where the print is asked for.
std::unique_ptr<PrintSystem> make_print_system();

// The folder that the environment variable TALVO_PRINT_TO_PDF names (for tests and demos it
// overrides the configured PDF folder); empty when it is unset or empty.
std::string pdf_directory_from_environment();

}  // namespace talvo
