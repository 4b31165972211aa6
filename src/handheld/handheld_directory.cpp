#include "handheld/handheld_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/appended_file.h"
#include "platform/profile.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPdbSuffix = ".pdb";

// A card value: absent (false, no error) or a whole number below 4 GiB.
bool read_card_value(const std::string& ini, const char* key, std::uint32_t& out, bool& present,
                     std::string& error) {
    char text[64];
    get_private_profile_string(kCardIniSection, key, "", text, sizeof text, ini.c_str());
    present = text[0] != '\0';
    if (!present) {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || errno != 0 || *end != '\0' || value > 0xFFFFFFFFu) {
        error = ini + ": " + key + " is not a number of bytes below 4 GiB: " + text;
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

bool HandheldDirectory::valid_database_name(std::string_view name) {
    return !name.empty() && name.size() < 32 && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name != "." && name != "..";
}

std::string HandheldDirectory::database_path(std::string_view name) const {
    return dir_ + "/" + std::string(name) + std::string(kPdbSuffix);
}

std::string HandheldDirectory::file(const char* name) const {
    return dir_ + "/" + name;
}

bool HandheldDirectory::list_files(std::vector<HandheldFile>& out, std::string& error) const {
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(dir_, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() <= kPdbSuffix.size() ||
            name.compare(name.size() - kPdbSuffix.size(), kPdbSuffix.size(), kPdbSuffix) != 0 ||
            !it->is_regular_file(ec)) {
            continue;
        }
        std::uint64_t size = it->file_size(ec);
        if (ec) {
            break;
        }
        out.push_back({name.substr(0, name.size() - kPdbSuffix.size()), it->path().string(), size});
    }
    if (ec) {
        error = dir_ + ": cannot read the directory: " + ec.message();
        return false;
    }
    std::sort(out.begin(), out.end(),
              [](const HandheldFile& a, const HandheldFile& b) { return a.database < b.database; });
    return true;
}

bool HandheldDirectory::read_card(HandheldCard& out, std::string& error) const {
    const std::string ini = file(kCardIniName);
    bool has_ram = false;
    bool has_free = false;
    out.ram_size = kDefaultRamSize;
    if (!read_card_value(ini, kCardIniRamSize, out.ram_size, has_ram, error) ||
        !read_card_value(ini, kCardIniFreeRam, out.free_ram, has_free, error)) {
        return false;
    }
    if (!has_free) {
        std::vector<HandheldFile> files;
        if (!list_files(files, error)) {
            return false;
        }
        std::uint64_t used = 0;
        for (const HandheldFile& f : files) {
            used += f.size;
        }
        out.free_ram = used >= out.ram_size ? 0 : static_cast<std::uint32_t>(out.ram_size - used);
    }
    if (out.free_ram > out.ram_size) {
        error = ini + ": the free RAM (" + std::to_string(out.free_ram) +
                ") exceeds the RAM size (" + std::to_string(out.ram_size) + ")";
        return false;
    }
    return true;
}

bool HandheldDirectory::write_card(const HandheldCard& card, std::string& error) const {
    const std::string ini = file(kCardIniName);
    if (!write_private_profile_string(kCardIniSection, kCardIniRamSize,
                                      std::to_string(card.ram_size).c_str(), ini.c_str()) ||
        !write_private_profile_string(kCardIniSection, kCardIniFreeRam,
                                      std::to_string(card.free_ram).c_str(), ini.c_str())) {
        error = "cannot write " + ini + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool HandheldDirectory::append_log(const char* text, std::int32_t activity,
                                   std::string& error) const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + " " + std::to_string(activity);
    if (text != nullptr && *text != '\0') {
        std::string body = text;
        std::replace(body.begin(), body.end(), '\n', ' ');
        std::replace(body.begin(), body.end(), '\r', ' ');
        line += " " + body;
    }
    line += "\n";
    const std::string log = file(kHotSyncLogName);
    if (Status status = append_to_file(log, line, FileAccess::staff_only); !status) {
        error = "cannot write " + log + ": " + std::strerror(status.error());
        return false;
    }
    return true;
}

bool HandheldDirectory::lock_for_sync(FileLock& lock, std::string& error) const {
    Status status = lock.acquire_folder(dir_.empty() ? "." : dir_, false);
    if (status) {
        return true;
    }
    error = status.error() == EWOULDBLOCK ? "the handheld " + dir_ + " is being synced"
                                          : status.message();
    return false;
}

}  // namespace talvo
