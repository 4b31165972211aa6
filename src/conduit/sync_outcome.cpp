#include "conduit/sync_outcome.h"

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
    HotSyncLogAddEntry(log_entry.c_str(), slSyncError, 0);
    ++sync_outcome().failures;
}

std::string sync_summary_text(const SyncOutcome& outcome) {
    std::string text = std::to_string(outcome.recordsRead) + " records read, " +
                       std::to_string(outcome.recordsSaved) + " saved, " +
                       std::to_string(outcome.recordsPrinted) + " printed, " +
                       std::to_string(outcome.alreadyDone) + " already done, " +
                       std::to_string(outcome.keptOnHandheld) + " kept on the handheld; template ";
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
