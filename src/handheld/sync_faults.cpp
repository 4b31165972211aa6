/*
 * Turns the text of two fault switches into a SyncFaults value and decides from it, call by call,
 * which result to force. parse_sync_faults runs first and fills the value; verdict then only
 * compares the call numbers it is handed, so the counting is left to its caller and no state is
 * kept here. One table of names and codes serves both directions, reading a code in a switch and
 * naming a result. Text that cannot be understood ends in an EINVAL status that quotes it.
 */
#include "handheld/sync_faults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace talvo {
namespace {

struct NamedResult {
    SyncResult code;
    const char* name;
};

// A code missing from this table can still be given as a number in a switch, but sync_result_name
// returns null for it.
constexpr NamedResult kResultNames[] = {
    {SYNCERR_NONE, "SYNCERR_NONE"},
    {SYNCERR_UNKNOWN, "SYNCERR_UNKNOWN"},
    {SYNCERR_MORE, "SYNCERR_MORE"},
    {SYNCERR_NOT_FOUND, "SYNCERR_NOT_FOUND"},
    {SYNCERR_FILE_NOT_OPEN, "SYNCERR_FILE_NOT_OPEN"},
    {SYNCERR_FILE_OPEN, "SYNCERR_FILE_OPEN"},
    {SYNCERR_RECORD_BUSY, "SYNCERR_RECORD_BUSY"},
    {SYNCERR_RECORD_DELETED, "SYNCERR_RECORD_DELETED"},
    {SYNCERR_READ_ONLY, "SYNCERR_READ_ONLY"},
    {SYNCERR_COMM_NOT_INIT, "SYNCERR_COMM_NOT_INIT"},
    {SYNCERR_FILE_ALREADY_EXIST, "SYNCERR_FILE_ALREADY_EXIST"},
    {SYNCERR_FILE_ALREADY_OPEN, "SYNCERR_FILE_ALREADY_OPEN"},
    {SYNCERR_NO_FILES_OPEN, "SYNCERR_NO_FILES_OPEN"},
    {SYNCERR_BAD_OPERATION, "SYNCERR_BAD_OPERATION"},
    {SYNCERR_REMOTE_BAD_ARG, "SYNCERR_REMOTE_BAD_ARG"},
    {SYNCERR_BAD_ARG_WRAPPER, "SYNCERR_BAD_ARG_WRAPPER"},
    {SYNCERR_ARG_MISSING, "SYNCERR_ARG_MISSING"},
    {SYNCERR_LOCAL_BUFF_TOO_SMALL, "SYNCERR_LOCAL_BUFF_TOO_SMALL"},
    {SYNCERR_REMOTE_MEM, "SYNCERR_REMOTE_MEM"},
    {SYNCERR_REMOTE_NO_SPACE, "SYNCERR_REMOTE_NO_SPACE"},
    {SYNCERR_REMOTE_SYS, "SYNCERR_REMOTE_SYS"},
    {SYNCERR_LOCAL_MEM, "SYNCERR_LOCAL_MEM"},
    {SYNCERR_BAD_ARG, "SYNCERR_BAD_ARG"},
    {SYNCERR_LIMIT_EXCEEDED, "SYNCERR_LIMIT_EXCEEDED"},
    {SYNCERR_UNKNOWN_REQUEST, "SYNCERR_UNKNOWN_REQUEST"},
    {SYNC_FATAL_ERR, "SYNC_FATAL_ERR"},
    {SYNCERR_TOO_MANY_OPEN_FILES, "SYNCERR_TOO_MANY_OPEN_FILES"},
    {SYNCERR_REMOTE_CANCEL_SYNC, "SYNCERR_REMOTE_CANCEL_SYNC"},
    {SYNCERR_LOCAL_CANCEL_SYNC, "SYNCERR_LOCAL_CANCEL_SYNC"},
    {SYNCERR_LOST_CONNECTION, "SYNCERR_LOST_CONNECTION"},
};

// The Sync Manager calls that are counted, and that a fault may be aimed at by name.
constexpr std::string_view kCountedOperations[] = {
    "SyncRegisterConduit",    "SyncUnregisterConduit", "SyncOpenDatabase",
    "SyncFindDbByName",       "SyncCreateDB",          "SyncPurgeAllRecs",
    "SyncGetDBRecordCount",   "SyncReadRecordByIndex", "SyncReadNextModifiedRec",
    "SyncResetSyncFlags",     "SyncWriteRec",          "SyncDBClose",
    "SyncReadSingleCardInfo", "SyncYieldCycles",
};

// A whole unsigned number in base (0: decimal or 0x hexadecimal); false on anything else.
bool parse_number(const char* text, int base, std::uint64_t& out) {
    // strtoull would take a sign or a leading space, and would turn "-1" into 18446744073709551615
    // without an error, so these are refused first.
    if (*text == '\0' || *text == '-' || *text == '+' || *text == ' ') {
        return false;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure. The test of end refuses trailing text: in base 10, "12x" stops at the x, and
    // so does "0x10".
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, base);
    if (errno != 0 || end == text || *end != '\0') {
        return false;
    }
    out = value;
    return true;
}

bool parse_code(const char* text, SyncResult& out) {
    for (const NamedResult& named : kResultNames) {
        // SYNCERR_NONE is passed over because forcing success would be no fault. Its name then
        // fails as a number too, just as a plain 0 does.
        if (std::strcmp(named.name, text) == 0 && named.code != SYNCERR_NONE) {
            out = named.code;
            return true;
        }
    }
    std::uint64_t value = 0;
    // The upper bound keeps the cast within the signed 32 bits of SyncResult. "0x4014" gives
    // 16404, the same code as SYNCERR_REMOTE_NO_SPACE.
    if (!parse_number(text, 0, value) || value == 0 || value > 0x7FFFFFFF) {
        return false;
    }
    out = static_cast<SyncResult>(value);
    return true;
}

// A switch that is not understood: refused, never passed over.
Status bad_switch(std::string reason) {
    return Status::with_reason("", "", std::move(reason), EINVAL);
}

bool is_set(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

SyncResult SyncFaults::verdict(std::uint64_t call, std::uint64_t aimed_call) const {
    // This test comes first, so a lost connection wins when both switches match. With fail_after
    // 3, calls 1 to 3 pass and call 4 fails; with 0, call 1 already fails, which is why unset is
    // an empty optional and not 0.
    if (fail_after && call > *fail_after) {
        return SYNCERR_LOST_CONNECTION;
    }
    // For SyncWriteRec#6 the sixth write matches, whatever its overall number. Calls of other
    // operations bring 0, which cannot match because the parser refuses 0 as a call number.
    if (fail_at && (fail_at_operation.empty() ? call : aimed_call) == *fail_at) {
        return fail_at_code;
    }
    return SYNCERR_NONE;
}

Status parse_sync_faults(const char* fail_after, const char* fail_at, SyncFaults& out) {
    // Starting afresh keeps settings of an earlier parse from surviving. After a failure out may
    // be partly filled, so the caller must discard it.
    out = SyncFaults{};
    if (is_set(fail_after)) {
        std::uint64_t n = 0;
        if (!parse_number(fail_after, 10, n)) {
            return bad_switch(std::string("TALVO_SYNC_FAIL_AFTER: not a number of calls: ") +
                              fail_after);
        }
        out.fail_after = n;
    }
    if (is_set(fail_at)) {
        std::string text = fail_at;
        std::string aimed = text;
        // "SyncWriteRec#6:0x4014" splits into the operation and "6:0x4014". "#6" is refused by the
        // lookup below; an empty operation would otherwise mean counting all calls.
        if (std::size_t hash = text.find('#'); hash != std::string::npos) {
            out.fail_at_operation = text.substr(0, hash);
            // The match is exact, including case. A misspelled name let through would never match
            // a call, and the fault would silently not happen.
            if (std::find(std::begin(kCountedOperations), std::end(kCountedOperations),
                          out.fail_at_operation) == std::end(kCountedOperations)) {
                return bad_switch("TALVO_SYNC_FAIL_AT: not a Sync Manager call: " + text);
            }
            aimed = text.substr(hash + 1);
        }
        // Without a colon, find gives npos and substr takes the whole text.
        std::string count = aimed.substr(0, aimed.find(':'));
        std::uint64_t n = 0;
        if (!parse_number(count.c_str(), 10, n) || n == 0) {
            return bad_switch("TALVO_SYNC_FAIL_AT: not a call number (from 1): " + text);
        }
        out.fail_at = n;
        // count is shorter than aimed just when there is a colon, and the + 1 steps over it. "6"
        // keeps the default code, while "6:" is refused because its code is empty.
        if (count.size() < aimed.size() &&
            !parse_code(aimed.c_str() + count.size() + 1, out.fail_at_code)) {
            return bad_switch("TALVO_SYNC_FAIL_AT: not a result code: " + text);
        }
    }
    return Status::ok();
}

const char* sync_result_name(SyncResult result) {
    for (const NamedResult& named : kResultNames) {
        if (named.code == result) {
            return named.name;
        }
    }
    return nullptr;
}

}  // namespace talvo
