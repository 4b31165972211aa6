// What one sync did, counted as it goes: the closing summary that the HotSync log and
// talvo-hotsync show, and the one way a failure reaches the user (an alert, a HotSync log
// entry that marks the sync as not complete, and the trace).
#pragma once

#include <cstdint>
#include <string>

namespace talvo {

struct SyncOutcome {
    int recordsRead = 0;          // records the Sync Manager handed over, or tried to
    int recordsSaved = 0;         // patient-record files written at this sync
    int recordsPrinted = 0;       // charts printed at this sync
    int alreadyDone = 0;          // records whose bytes were saved and printed at an earlier sync
    int keptOnHandheld = 0;       // records that did not go through; their marks stay
    bool downloadWanted = false;  // the options or the user asked for the template
    bool templateDownloaded = false;  // the three databases were written whole
    // The handheld's template is not known to be current and was not downloaded: its
    // databases disagree (a download cut short) or the current template cannot be read.
    bool templateNotCurrent = false;
    int failures = 0;             // failures told to the user
    bool logFailureTold = false;  // the HotSync log could not be written, and it was told
};

// The outcome of the sync in progress; reset at the start of each sync.
SyncOutcome& sync_outcome();
void reset_sync_outcome();

// Tells the user of a failure, once: alert_message as an alert, log_entry (which starts
// with "TALVO: ") as a HotSync log entry that marks the sync as not complete, and log_entry
// in the trace. Counts it in failures.
void report_sync_failure(const std::string& alert_message, const std::string& log_entry);

// Adds text as a HotSync log entry of activity. A log that cannot be written (a FIFO, a
// link or a folder in its place, a full disk) is told once a sync, as an alert naming the
// file and why and in the trace, and counted in failures: the sync is then not complete.
void add_hotsync_log_entry(const std::string& text, std::int32_t activity);

// Tells, as report_sync_failure does, that the trace could not be written since the last
// call (see trace_failure), naming the file and why; nothing when it could.
void report_trace_failure();

// "N records read, N saved, N printed, N already done, N kept on the handheld; template
// downloaded|not downloaded|not needed". "kept on the handheld" counts the records still
// marked there after the sync; "not needed" only when no download was wanted and the
// handheld's template is not known to be wrong.
std::string sync_summary_text(const SyncOutcome& outcome);

}  // namespace talvo
