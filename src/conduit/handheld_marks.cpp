/*
 * Settles how many patient records the sync's summary reports as kept on the handheld. Cleared
 * marks give zero at once; otherwise the patient database is opened and its modified records are
 * read through and counted, and if that fails an upper bound takes the count's place. The count
 * borrows the conduit's shared database handle and record buffer, so neither may be in use when it
 * runs.
 */
#include "conduit/handheld_marks.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "conduit/conduit_state.h"
#include "conduit/sync_errors.h"
#include "conduit/sync_outcome.h"
#include "handheld/sync_manager.h"
#include "records/handheld_databases.h"
#include "support/trace.h"

namespace talvo {
namespace {

// Private records are asked for as well, since they can be marked like the others.
constexpr std::uint8_t kReadMode = SYNC_MODE_READ | SYNC_MODE_SHOW_PRIVATE;
// Reads before a handheld that keeps answering is taken to be broken: one more than the
// database holds, and never fewer than this.
constexpr std::int32_t kMinReads = 500;

// Counts the marked patient records into count; false when the handheld did not answer.
bool count_marked_records(int& count) {
    count = 0;
    ConduitState& state = conduit_state();
    SyncResult result = SyncOpenDatabase(kPatientDatabaseName, 0, &state.db, kReadMode);
    // No patient database means no marked records: a count of zero, not a failure.
    if (result == SYNCERR_NOT_FOUND) {
        return true;
    }
    if (result != SYNCERR_NONE) {
        trace_sync_error("Counting marked records: SyncOpenDatabase", result);
        return false;
    }
    state.dbOpen = true;
    std::uint16_t records = 0;
    result = SyncGetDBRecordCount(state.db, &records);
    // The extra read is the one that answers "not found": 600 marked records need 601 reads. With
    // 20 records the limit is 500.
    const std::int32_t max_reads = std::max<std::int32_t>(kMinReads, records + 1);
    bool counted = result == SYNCERR_NONE;
    for (std::int32_t reads = 0; counted; ++reads) {
        if (reads == max_reads) {
            counted = false;
            break;
        }
        SyncRecordInfo info{};
        info.db = state.db;
        info.buffer = state.recordBuffer.data();
        info.buffer_size = kRecordBufferSize;
        result = SyncReadNextModifiedRec(&info);
        if (result == SYNCERR_NOT_FOUND) {
            break;
        }
        // A record too large for the buffer is still a marked record, so it is counted; its
        // contents are not needed here.
        if (result != SYNCERR_NONE && result != SYNCERR_LOCAL_BUFF_TOO_SMALL) {
            counted = false;
            break;
        }
        ++count;
    }
    if (!counted && result != SYNCERR_NONE) {
        trace_sync_error("Counting marked records", result);
    }
    // Reached after a failed count too, so the database is closed either way. A failed close is
    // only traced and leaves the count valid.
    SyncResult closed = SyncDBClose(state.db);
    state.dbOpen = false;
    if (closed != SYNCERR_NONE) {
        trace_sync_error("SyncDBClose", closed);
    }
    return counted;
}

}  // namespace

void settle_records_kept_on_handheld(bool marks_cleared, int records_on_handheld) {
    SyncOutcome& outcome = sync_outcome();
    if (marks_cleared) {
        outcome.keptOnHandheld = 0;
        return;
    }
    int marked = 0;
    if (count_marked_records(marked)) {
        outcome.keptOnHandheld = marked;
        trace_printf("Records still marked on the Palm: %d\n", marked);
    } else {
        const int most = records_on_handheld >= 0 ? records_on_handheld : outcome.recordsRead;
        // The largest figure wins, so the bound is not below what is already known: 3 kept, 5
        // counted before the connection broke and 40 in the database give 40. marked holds the
        // partial count here.
        const int bound = std::max({outcome.keptOnHandheld, marked, most});
        outcome.keptOnHandheld = bound;
        trace_printf("Records still marked on the Palm could not be counted; up to %d\n", bound);
    }
    // With a failure already told, the sync is not shown as complete, and a second report is not
    // needed.
    if (outcome.keptOnHandheld > 0 && outcome.failures == 0) {
        const std::string count = std::to_string(outcome.keptOnHandheld);
        report_sync_failure(count +
                                " patient records stay marked on the Palm and come again at "
                                "the next HotSync.",
                            "TALVO: " + count + " records stay marked on the Palm");
    }
}

}  // namespace talvo
