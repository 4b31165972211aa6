// The phases of one conduit sync, inside a registered OpenConduit: archive the desktop
// template, upload the patient records, check the handheld's template and download it when
// wanted.
#pragma once

namespace talvo {

// Runs the phases in order. Failures of Sync Manager calls end their phase only; failures
// thrown (a missing template file, a template that does not compile) end the session.
void run_sync_phases();

}  // namespace talvo
