#include "hotsync/hotsync_log.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "handheld/conduit_api.h"
#include "platform/file_functions.h"

namespace talvo {
namespace {

std::string log_path(const std::string& handheld_dir) {
    return handheld_dir + "/" + kHotSyncLogFile;
}

}  // namespace

std::uint64_t hotsync_log_end(const std::string& handheld_dir) {
    std::uint64_t size = 0;
    return query_file_size(log_path(handheld_dir).c_str(), size) ? size : 0;
}

std::string hotsync_log_since(const std::string& handheld_dir, std::uint64_t offset) {
    std::ifstream in(log_path(handheld_dir), std::ios::binary);
    if (!in) {
        return std::string();
    }
    in.seekg(static_cast<std::streamoff>(offset));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
        if (!(fields >> date >> time >> activity)) {
            continue;
        }
        std::string text;
        std::getline(fields, text);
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
