#include "handheld/handheld_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/appended_file.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPdbSuffix = ".pdb";

// A card value: absent (present false) or a whole number below 4 GiB.
Status read_card_value(const std::string& ini, const char* key, std::uint32_t& out, bool& present) {
    char text[64];
    get_private_profile_string(kCardIniSection, key, "", text, sizeof text, ini.c_str());
    present = text[0] != '\0';
    if (!present) {
        return Status::ok();
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || errno != 0 || *end != '\0' || value > 0xFFFFFFFFu) {
        return Status::with_reason(
            "read", ini, std::string(key) + " is not a number of bytes below 4 GiB: " + text,
            EINVAL);
    }
    out = static_cast<std::uint32_t>(value);
    return Status::ok();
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

Status HandheldDirectory::list_files(std::vector<HandheldFile>& out) const {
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
        return Status::from_errno("read the directory", dir_, ec.value());
    }
    std::sort(out.begin(), out.end(),
              [](const HandheldFile& a, const HandheldFile& b) { return a.database < b.database; });
    return Status::ok();
}

Status HandheldDirectory::read_card(HandheldCard& out) const {
    const std::string ini = file(kCardIniName);
    bool has_ram = false;
    bool has_free = false;
    out.ram_size = kDefaultRamSize;
    if (Status ram = read_card_value(ini, kCardIniRamSize, out.ram_size, has_ram); !ram) {
        return ram;
    }
    if (Status free = read_card_value(ini, kCardIniFreeRam, out.free_ram, has_free); !free) {
        return free;
    }
    if (!has_free) {
        std::vector<HandheldFile> files;
        if (Status listed = list_files(files); !listed) {
            return listed;
        }
        std::uint64_t used = 0;
        for (const HandheldFile& f : files) {
            used += f.size;
        }
        out.free_ram = used >= out.ram_size ? 0 : static_cast<std::uint32_t>(out.ram_size - used);
    }
    if (out.free_ram > out.ram_size) {
        return Status::with_reason("read", ini,
                                   "the free RAM (" + std::to_string(out.free_ram) +
                                       ") exceeds the RAM size (" + std::to_string(out.ram_size) +
                                       ")",
                                   EINVAL);
    }
    return Status::ok();
}

Status HandheldDirectory::write_card(std::uint32_t ram_size,
                                     std::optional<std::uint32_t> free_ram) const {
    // Written whole, so a FreeRam left from before goes when none is given.
    std::string text = std::string("[") + kCardIniSection + "]\n" + kCardIniRamSize + "=" +
                       std::to_string(ram_size) + "\n";
    if (free_ram) {
        text += std::string(kCardIniFreeRam) + "=" + std::to_string(*free_ram) + "\n";
    }
    return write_whole_file(file(kCardIniName), text.data(), text.size(), FileAccess::usual, true);
}

Status HandheldDirectory::append_log(const char* text, std::int32_t activity) const {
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
    return append_to_file(file(kHotSyncLogName), line, FileAccess::staff_only);
}

Status HandheldDirectory::lock_for_sync(FileLock& lock) const {
    Status status = lock.acquire_folder(dir_.empty() ? "." : dir_, false);
    if (status.error() == EWOULDBLOCK) {
        return Status::with_reason("", "", "the handheld " + dir_ + " is being synced",
                                   EWOULDBLOCK);
    }
    return status;
}

}  // namespace talvo
