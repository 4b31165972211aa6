// The archive's copy of a template, held against the template file it was made from. A time
// stamp names one template version: when the current template file was edited without a new
// VKTIMESTAMP, the copy archived under that stamp is the template its records were charted
// with, and the changed file must neither print them nor reach the handheld under that stamp.
#pragma once

#include <cstdint>
#include <string>

namespace talvo {

enum class ArchivedCopyState {
    none,        // no archived file under the time stamp
    same,        // the archived file holds the template file's bytes
    differs,     // the archived file holds other bytes: another template under the same stamp
    unreadable,  // one of the two files could not be read; nothing is known
};

// Compares the template file with the archived file, byte by byte; reason says which file
// could not be read when the result is unreadable. Traces nothing.
ArchivedCopyState compare_with_archived_copy(const char* template_path, const char* archived_path,
                                             std::string& reason);

// The check of the current template against its archived copy, kept for the process (the
// conduit repeats it at every sync). While it says the two differ, the current template does
// not serve its time stamp: the archived copy does.
struct CurrentTemplateCheck {
    bool checked = false;
    bool conflicting = false;  // the archived copy differs from the current template
    std::uint32_t timeStamp = 0;
    std::string currentPath;
    std::string archivedPath;
};

// Checks the current template file, whose time stamp is timestamp, against archived_path
// (the archived name for that stamp) and keeps the result in the template registry, replacing any
// earlier one. Traces "Current template differs from its archived copy: ARCHIVED" when they differ,
// and "Current template not compared with its archived copy: REASON" when a file cannot be read
// (then nothing is known and the current template serves its stamp as before).
const CurrentTemplateCheck& check_current_template_against_archive(const char* current_path,
                                                                   std::uint32_t timestamp,
                                                                   const char* archived_path);

// The kept check when it found the current template conflicting with its archived copy;
// nullptr otherwise (unchecked, the same bytes, no archived copy).
const CurrentTemplateCheck* current_template_conflict();

}  // namespace talvo
