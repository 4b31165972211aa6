// The current template file (CurrentAppDefFile) at the start of a sync. Records charted with
// any template can be saved, and printed with their archived templates, without it; only the
// archive of the current template and the download to the handheld need it.
#pragma once

namespace talvo {

// Whether the current template file can be opened for reading now: a regular file (a FIFO, a
// device or a directory is refused at once, never waited on). When it cannot, the user is
// told once, with its path and the reason (report_sync_failure), and template selection leaves
// the current template out for this sync; the caller then archives and downloads nothing.
bool check_current_template_file();

}  // namespace talvo
