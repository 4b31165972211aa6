#include "hotsync/hotsync_log.h"

#include <fstream>
#include <iterator>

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

}  // namespace talvo
