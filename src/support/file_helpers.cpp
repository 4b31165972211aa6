/*
 * Wraps the platform's file queries and directory search, clamps 64-bit sizes to 32 bits, and
 * formats time stamps. A scan begins with find_first_file and continues with find_next_file; both
 * use the single search held in file_scan_state(), so two scans cannot be interleaved. Each hit is
 * recorded there by keep_entry and then copied to the caller.
 */
#include "support/file_helpers.h"

#include <cstring>
#include <ctime>
#include <limits>

#include "base/bounded_format.h"
#include "base/terminal_text.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

// Clamping comes before the cast so that a large size cannot turn negative: 3000000000 becomes
// 2147483647.
std::int32_t scan_size(std::uint64_t size) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size > kMax ? kMax : size);
}

void keep_entry(const DirectoryEntry& entry, std::int32_t& size, dsstring& name) {
    FileScanState& state = file_scan_state();
    state.name.assign(entry.name.c_str());
    state.size = scan_size(entry.size);
    name.assign(state.name);
    size = state.size;
}

// Indexed by tm_wday and tm_mon, which both count from 0, with Sunday first. The fixed tables keep
// the names English in every locale.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

FileScanState& file_scan_state() {
    static FileScanState state;
    return state;
}

void reset_file_scan_state() {
    FileScanState& state = file_scan_state();
    state.search.close();
    state.name.assign("");
    state.size = 0;
}

void append_extension_within(dsstring& name, const char* extension, std::size_t longest) {
    std::size_t extension_length = std::strlen(extension);
    // The comparison keeps the unsigned subtraction from wrapping. With longest 255 and ".txt",
    // room is 251, so a 300-byte base is cut to 251. The one-byte minimum wins over longest: a
    // limit of 3 still leaves one byte plus ".txt", 5 in all. The cut counts bytes and may split a
    // multi-byte character.
    std::size_t room = longest > extension_length ? longest - extension_length : 0;
    if (room < 1) {
        room = 1;
    }
    if (static_cast<std::size_t>(name.length()) > room) {
        name = name.left(static_cast<std::int32_t>(room));
    }
    name.append(extension);
}

bool file_exists(const char* path) {
    return regular_file_exists(path);
}

std::uint32_t file_size(const char* path) {
    std::uint64_t size = 0;
    if (has_wildcards(path)) {
        // A local search, so asking for a size does not disturb the scan held in
        // file_scan_state().
        DirectorySearch search;
        DirectoryEntry entry;
        if (!search.first(path, entry)) {
            return 0;
        }
        size = entry.size;
    } else if (!query_file_size(path, size)) {
        return 0;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(size > kMax ? kMax : size);
}

bool find_first_file(std::int32_t& size, const char* pattern, dsstring& name) {
    DirectoryEntry entry;
    // When nothing matches, size and name keep the caller's values.
    if (!file_scan_state().search.first(pattern, entry)) {
        trace_line("find_first_file found nothing");
        return false;
    }
    keep_entry(entry, size, name);
    trace_printf("find_first_file: %s, size %d\n", escape_control_bytes(name.c_str()).c_str(),
                 static_cast<int>(size));
    return true;
}

bool find_next_file(std::int32_t& size, dsstring& name) {
    DirectoryEntry entry;
    // At the end the outputs are left alone, and the shared state still holds the last entry
    // found.
    if (!file_scan_state().search.next(entry)) {
        return false;
    }
    keep_entry(entry, size, name);
    trace_printf("find_next_file: %s, size %d\n", escape_control_bytes(name.c_str()).c_str(),
                 static_cast<int>(size));
    return true;
}

void time_string(std::uint32_t timestamp, dsstring& out) {
    // The original platform's time_t was a signed 32-bit count: negative ones do not convert.
    std::int32_t seconds = static_cast<std::int32_t>(timestamp);
    std::time_t when = seconds;
    std::tm local{};
    // The sign test comes first, so localtime_r is not called for a negative value. The range
    // tests guard the name tables, which is why the check must precede the formatting. On failure
    // out is unchanged.
    bool converted = seconds >= 0 && ::localtime_r(&when, &local) != nullptr &&
                     local.tm_wday >= 0 && local.tm_wday < 7 && local.tm_mon >= 0 &&
                     local.tm_mon < 12;
    check_exception(converted, EXC_general, "Failed to create time string");
    char text[64];
    // In UTC, stamp 0 gives "Thu Jan 01 00:00:00 1970"; tm_year counts from 1900. The line feed is
    // removed again by trim_right.
    format_bounded(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d\n", kDayNames[local.tm_wday],
                   kMonthNames[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec, local.tm_year + 1900);
    out.assign(text);
    out.trim_right();
}

}  // namespace talvo
