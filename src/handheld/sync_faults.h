// The fault switches of the Sync Manager layer, from TALVO_SYNC_FAIL_AFTER=N (the call after
// the N-th and every later one fail with SYNCERR_LOST_CONNECTION, as a pulled cable would)
// and TALVO_SYNC_FAIL_AT=[OPERATION#]N[:CODE] (only the N-th call fails, with CODE, default
// SYNCERR_REMOTE_NO_SPACE, as a handheld that refuses one write would; with an operation,
// the N-th call of that operation, such as SyncWriteRec#6). Calls count from 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "handheld/sync_manager.h"
#include "platform/status.h"

namespace talvo {

struct SyncFaults {
    std::optional<std::uint64_t> fail_after;
    std::optional<std::uint64_t> fail_at;
    std::string fail_at_operation;  // when set, fail_at counts only this operation's calls
    SyncResult fail_at_code = SYNCERR_REMOTE_NO_SPACE;

    // The result forced on call number call (from 1), which is call number aimed_call of
    // fail_at_operation (0 for a call of another operation), or SYNCERR_NONE.
    SyncResult verdict(std::uint64_t call, std::uint64_t aimed_call = 0) const;
};

// Reads the two switches' values (null or empty: not set). N is decimal; CODE is a number
// (decimal or 0x hexadecimal, not 0) or a result name such as SYNCERR_REMOTE_NO_SPACE;
// OPERATION is the name of a Sync Manager call that is counted (SyncWriteRec, ...).
// Anything else fails (EINVAL, the reason naming the switch), so a mistyped switch never
// passes unnoticed.
Status parse_sync_faults(const char* fail_after, const char* fail_at, SyncFaults& out);

// The name of a result ("SYNCERR_NOT_FOUND"), or null for a code without one.
const char* sync_result_name(SyncResult result);

}  // namespace talvo
