/*
 * Reads back what one sync wrote to the handheld's log. The end offset is taken before the sync,
 * the text after that offset is read once it is over, and read_hotsync_verdict() then boils the
 * text down to a failure count and a summary.
 */
#include "hotsync/hotsync_log.h"

#include <sstream>

#include "handheld/conduit_api.h"
#include "handheld/handheld_directory.h"

namespace talvo {

Status hotsync_log_end(const std::string& handheld_dir, std::uint64_t& end) {
    return HandheldDirectory(handheld_dir).log_size(end);
}

Status hotsync_log_since(const std::string& handheld_dir, std::uint64_t offset,
                         std::string& entries) {
    return HandheldDirectory(handheld_dir).read_log(offset, entries);
}

HotSyncLogVerdict read_hotsync_verdict(const std::string& entries) {
    HotSyncLogVerdict verdict;
    std::istringstream in(entries);
    std::string line;
    // "YYYY-MM-DD HH:MM:SS ACTIVITY TEXT"
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string date;
        std::string time;
        long activity = 0;
        // Lines that do not open with two words and a number are skipped, empty ones included.
        if (!(fields >> date >> time >> activity)) {
            continue;
        }
        std::string text;
        std::getline(fields, text);
        // Extraction stops right behind the number, so the separating blank is still there; only
        // that one is removed.
        if (!text.empty() && text.front() == ' ') {
            text.erase(0, 1);
        }
        if (activity == slSyncError) {
            ++verdict.failures;
        } else if (activity == slSyncSummary) {
            constexpr std::string_view kPrefix = "TALVO: ";
            verdict.summary =
                text.compare(0, kPrefix.size(), kPrefix) == 0 ? text.substr(kPrefix.size()) : text;
        }
    }
    return verdict;
}

}  // namespace talvo
