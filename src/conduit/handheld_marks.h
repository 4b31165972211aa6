// The records still marked modified on the handheld after the upload: the sync's summary
// counts them as "kept on the handheld", so that it says what the handheld's marks say,
// whatever stopped the upload or left its marks.
#pragma once

namespace talvo {

// Sets the sync outcome's keptOnHandheld to the patient records marked on the handheld now:
// none when marks_cleared (their reset and the database's close went through), else counted
// by reading the marked records again. When they cannot be counted (the connection is gone),
// the most that can be marked is kept, never fewer than are: records_on_handheld (the patient
// database's record count; -1 when unknown, then the records read). Records left marked with
// no failure told yet are told (report_sync_failure), so that the sync is never complete
// while a record is marked.
void settle_records_kept_on_handheld(bool marks_cleared, int records_on_handheld);

}  // namespace talvo
