/*
 * Keeps one process-wide tally of the running sync and carries failures to the user.
 * report_sync_failure traces, alerts, logs and counts; its log step can fail too, which adds an
 * alert and a count of its own. report_trace_failure goes through the same path, and
 * sync_summary_text turns the tally into the closing line. reset_sync_outcome has to run before a
 * sync counts anything, since it discards the whole tally.
 */
#include "conduit/sync_outcome.h"

#include "base/terminal_text.h"
#include "handheld/conduit_api.h"
#include "handheld/sync_manager.h"
#include "support/alert.h"
#include "support/trace.h"

namespace talvo {

SyncOutcome& sync_outcome() {
    static SyncOutcome outcome;
    return outcome;
}

void reset_sync_outcome() {
    sync_outcome() = SyncOutcome();
}

void report_sync_failure(const std::string& alert_message, const std::string& log_entry) {
    trace_printf("%s\n", log_entry.c_str());
    alert_text(alert_message.c_str());
    add_hotsync_log_entry(log_entry, slSyncError);
    // If the log cannot be written, the first failure of a sync adds two: one inside
    // add_hotsync_log_entry and one here.
    ++sync_outcome().failures;
}

void add_hotsync_log_entry(const std::string& text, std::int32_t activity) {
    SyncResult result = HotSyncLogAddEntry(text.c_str(), activity, 0);
    SyncOutcome& outcome = sync_outcome();
    if (result == SYNCERR_NONE || outcome.logFailureTold) {
        return;
    }
    outcome.logFailureTold = true;
    std::string why = TalvoSyncLastError();
    if (why.empty()) {
        why = "error " + std::to_string(result);
    }
    why = escape_control_bytes(why);
    trace_printf("TALVO: HotSync log not written: %s\n", why.c_str());
    std::string message = "The HotSync log could not be written: " + why +
                          "\nThis HotSync's entries are missing from it.";
    // Alerts directly, since report_sync_failure would write to the same failing log again.
    alert_text(message.c_str());
    ++outcome.failures;
}

void report_trace_failure() {
    Status failed = take_trace_failure();
    // A Status that tests true is a success: there is nothing to tell.
    if (failed) {
        return;
    }
    std::string why = escape_control_bytes(failed.message());
    report_sync_failure("The trace log could not be written: " + why,
                        "TALVO: trace log not written: " + why);
    take_trace_failure();  // the report's own trace line, lost the same way
}

std::string sync_summary_text(const SyncOutcome& outcome) {
    std::string text = std::to_string(outcome.recordsRead) + " records read, " +
                       std::to_string(outcome.recordsSaved) + " saved, " +
                       std::to_string(outcome.recordsPrinted) + " printed, " +
                       std::to_string(outcome.alreadyDone) + " already done, " +
                       std::to_string(outcome.keptOnHandheld) + " kept on the handheld; template ";
    // Tested first because a completed download leaves downloadWanted set as well.
    if (outcome.templateDownloaded) {
        text += "downloaded";
    } else if (outcome.downloadWanted || outcome.templateNotCurrent) {
        text += "not downloaded";
    } else {
        text += "not needed";
    }
    return text;
}

}  // namespace talvo
