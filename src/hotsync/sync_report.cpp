/*
 * Judges a finished sync from what the conduit returned and what it wrote to the log, and words
 * the result. The checks run from the most basic outward: a conduit that failed to open, then a
 * sync with nothing to do, then the verdict read from the log entries. report_sync_end() leaves
 * the final decision to sync_complete(), so the printed line and the exit status agree with it.
 * Both output strings are appended to, not replaced.
 */
#include "hotsync/sync_report.h"

#include "base/exit_status.h"
#include "base/terminal_text.h"
#include "handheld/conduit_api.h"
#include "hotsync/hotsync_log.h"

namespace talvo {
namespace {

std::string named(const SyncEnd& end, const char* outcome) {
    return end.who.empty() ? std::string("HotSync ") + outcome
                           : "HotSync of " + escape_for_terminal(end.who) + " " + outcome;
}

}  // namespace

bool sync_complete(const SyncEnd& end) {
    if (end.open_result != 0) {
        return false;
    }
    // Decided before the log is looked at, so such a sync counts as complete even without a
    // summary.
    if (end.sync_type == eDoNothing) {
        return true;
    }
    HotSyncLogVerdict verdict = read_hotsync_verdict(end.entries);
    // A missing summary counts against the sync even when no failure was logged, as the conduit
    // may have stopped before its end.
    return verdict.failures == 0 && !end.connection_lost && !verdict.summary.empty() &&
           static_cast<bool>(end.log_read);
}

int report_sync_end(const SyncEnd& end, std::string& report, std::string& problems) {
    // The log is the handheld's: what it holds is shown, never acted on.
    report += "HotSync log:\n";
    const std::string& entries = end.entries;
    // Each line is escaped without its newline, which is added back afterwards. For "a\nb\n" start
    // goes 0, 2, 4 and the loop ends, so the final newline yields no empty line; a last line
    // without a newline is still shown.
    for (std::size_t start = 0; start < entries.size();) {
        std::size_t stop = entries.find('\n', start);
        if (stop == std::string::npos) {
            stop = entries.size();
        }
        report += escape_for_terminal(entries.substr(start, stop - start)) + "\n";
        start = stop + 1;
    }
    if (!end.log_read) {
        problems += "talvo-hotsync: the HotSync log cannot be read: " +
                    escape_for_terminal(end.log_read.message()) + "\n";
    }
    if (end.open_result != 0) {
        report += "OpenConduit returned " + std::to_string(end.open_result) + "\n";
        return kExitFailure;
    }
    if (end.sync_type == eDoNothing) {
        report += named(end, "done") + ": nothing to do (eDoNothing)\n";
        return kExitOk;
    }
    HotSyncLogVerdict verdict = read_hotsync_verdict(entries);
    // The conduit's own summary comes first. Without one, the text tells a log that was read but
    // held no summary from a log that could not be read.
    std::string summary = !verdict.summary.empty() ? verdict.summary
                          : end.log_read           ? std::string("the conduit gave no summary")
                                                   : std::string("the HotSync log cannot be read");
    if (end.connection_lost) {
        problems += "talvo-hotsync: the connection to the handheld was lost\n";
    }
    if (!sync_complete(end)) {
        report += named(end, "not complete") + ": " + escape_for_terminal(summary) + "\n";
        return kExitIncomplete;
    }
    report += named(end, "done") + ": " + escape_for_terminal(summary) + "\n";
    return kExitOk;
}

}  // namespace talvo
