// The template currency check: the archive of every version of the desktop template under its
// time stamp, what the handheld holds, and whether (with the options and the user) the
// compiled template is downloaded, with the handheld's free memory checked first.
#pragma once

#include <cstdint>

namespace talvo {

// The desktop template's time stamp: the current template's when it is compiled, else the one
// found before in this process, else read from the file's time-stamp line (a missing file
// throws "Failure opening template file").
std::int32_t desktop_template_timestamp();

// Whether the archive holds a file under the current template's time stamp. That file is held
// against the current template (once per sync: the archive phase runs first): when it differs,
// the template was changed without a new VKTIMESTAMP, the user is told (report_sync_failure),
// the archived copy serves the records of that stamp and nothing is downloaded.
bool is_template_archived();
// Copies the current template file into the archive, never over an existing file and never
// leaving half a copy under the archived name. A failure is traced, and reported with the
// path and the reason (report_sync_failure) unless the name is already there; the next sync
// tries again.
void archive_template();

// Fills the handheld template time stamp and layout version from the chief-complaint
// header. The handheld holds a template only when its three databases hold one whole
// template (the field header's time stamp is the chief-complaint header's, and each database
// holds one record more than its header counts); otherwise it reads as holding none: time
// stamp 0, version 0, and when any template database is there at all, why it is not whole is
// kept (ConduitState::handheldTemplateProblem).
void read_handheld_template_info();
// When the check found the handheld's template not whole and it is not being replaced: the
// user is told (report_sync_failure), and the sync outcome says the template is not current.
void report_handheld_template_not_whole();

// True when the download is to run: wanted by the options or agreed by the user, the memory
// check passed, and confirmed. Never true while the current template conflicts with its
// archived copy, even when forced (the sync outcome's downloadWanted then says whether the
// options wanted it).
bool decide_template_download();
// True when the download may go on: enough free memory, or the user goes ahead anyway.
bool check_handheld_memory();

}  // namespace talvo
