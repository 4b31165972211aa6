#include "handheld/handheld_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/appended_file.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"
#include "platform/file_kind.h"
#include "platform/profile.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPdbSuffix = ".pdb";

// The largest card.ini read.
constexpr std::size_t kMaxCardIniBytes = std::size_t{64} << 20;

// A card value of card.ini (ini, its text): absent (present false) or a whole number below
// 4 GiB.
Status read_card_value(const std::string& ini, const std::string& ini_text, const char* key,
                       std::uint32_t& out, bool& present) {
    std::string text;
    present = find_profile_value(ini_text, kCardIniSection, key, text) && !text.empty();
    if (!present) {
        return Status::ok();
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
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
        // A link is no database of the handheld: its files are never reached through one.
        if (name.size() <= kPdbSuffix.size() ||
            name.compare(name.size() - kPdbSuffix.size(), kPdbSuffix.size(), kPdbSuffix) != 0 ||
            !fs::is_regular_file(it->symlink_status(ec))) {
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
    std::string text;
    if (Status read = read_regular_file(ini, kMaxCardIniBytes, text); !read) {
        if (read.error() != ENOENT) {
            return read;
        }
        text.clear();
    }
    bool has_ram = false;
    bool has_free = false;
    out.ram_size = kDefaultRamSize;
    if (Status ram = read_card_value(ini, text, kCardIniRamSize, out.ram_size, has_ram); !ram) {
        return ram;
    }
    if (Status free = read_card_value(ini, text, kCardIniFreeRam, out.free_ram, has_free); !free) {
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
    return write_whole_file(file(kCardIniName), text.data(), text.size(), FileAccess::usual, true,
                            Links::refuse);
}

std::string hotsync_log_line(const char* text, std::int32_t activity) {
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
    return line;
}

Status HandheldDirectory::append_log(const char* text, std::int32_t activity) const {
    return append_to_file(file(kHotSyncLogName), hotsync_log_line(text, activity),
                          FileAccess::staff_only, false, Links::refuse);
}

Status HandheldDirectory::log_size(std::uint64_t& size) const {
    size = 0;
    const std::string path = file(kHotSyncLogName);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? Status::ok() : Status::from_errno("stat", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return not_a_regular_file("open", path, st.st_mode);
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return Status::ok();
}

Status HandheldDirectory::read_log(std::uint64_t offset, std::string& out) const {
    out.clear();
    const std::string path = file(kHotSyncLogName);
    UniqueFile log;
    if (Status opened = open_regular_file(path, log); !opened) {
        return opened.error() == ENOENT ? Status::ok() : opened;
    }
    if (::fseeko(log.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        return Status::from_errno("read", path, errno);
    }
    char chunk[16384];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, log.get())) > 0) {
        out.append(chunk, got);
    }
    return std::ferror(log.get()) != 0 ? Status::from_errno("read", path, errno) : Status::ok();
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
