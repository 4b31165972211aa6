// The phases of one conduit sync, inside a registered OpenConduit: archive the desktop
// template, upload the patient records, check the handheld's template and download it when
// wanted.
#pragma once

namespace talvo {

// Runs the phases in order. Failures of Sync Manager calls end their phase only; failures
// thrown (a template that does not compile) end the session. A current template file that
// cannot be read ends nothing: it is told, the records are uploaded and printed with their
// archived templates, and nothing is archived or downloaded. A handheld template left not
// whole (a download cut short) and not replaced at this sync is told.
void run_sync_phases();

}  // namespace talvo
