/*
 * Keeps a handheld's card sizes, user information, database files and sync log in a plain folder
 * and reads them back. Both sections of card.ini are changed the same way: the whole text is read,
 * the keys of one section are set in memory, and the whole file is replaced, so a write to one
 * section carries the other along. Values are checked on reading, and a malformed one fails the
 * call instead of falling back to a default. The object holds only the folder's path, so nothing
 * is cached between calls. lock_for_sync is a separate step: the other methods here neither take
 * the lock nor check for it.
 */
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

// Compared byte for byte, so a file ending in ".PDB" is not listed as a database.
constexpr std::string_view kPdbSuffix = ".pdb";

// The largest card.ini read.
constexpr std::size_t kMaxCardIniBytes = std::size_t{64} << 20;

// A card value of card.ini (ini, its text): absent (present false) or a whole number below
// 4 GiB.
Status read_card_value(const std::string& ini, const std::string& ini_text, const char* key,
                       std::uint32_t& out, bool& present) {
    std::string text;
    // A key with an empty value counts as absent. out is then left alone, so a default the caller
    // put there stands.
    present = find_profile_value(ini_text, kCardIniSection, key, text) && !text.empty();
    if (!present) {
        return Status::ok();
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull skips leading blanks and takes a sign, so the first character must be a digit: "-1"
    // would otherwise be converted by wrapping round. *end catches trailing text such as "16M",
    // errno a number too long for the type, and the last test a value such as 4294967296, one
    // above the limit.
    if (text[0] < '0' || text[0] > '9' || errno != 0 || *end != '\0' || value > 0xFFFFFFFFu) {
        return Status::with_reason(
            "read", ini, std::string(key) + " is not a number of bytes below 4 GiB: " + text,
            EINVAL);
    }
    out = static_cast<std::uint32_t>(value);
    return Status::ok();
}

// A whole number below 4 GiB in decimal digits.
bool parse_u32(const std::string& text, std::uint32_t& out) {
    // The largest value, 4294967295, has ten digits. With at most ten digits the conversion below
    // cannot overflow, so errno needs no check. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFu) {
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

// card.ini's text, or empty when there is none.
Status read_card_text(const std::string& ini, std::string& text) {
    text.clear();
    if (Status read = read_regular_file(ini, kMaxCardIniBytes, text); !read) {
        // Only a missing file passes as empty text. Any other failure is returned, or a writer
        // would take an unreadable card.ini for an empty one and replace it.
        if (read.error() != ENOENT) {
            return read;
        }
        text.clear();
    }
    return Status::ok();
}

// card.ini's text before a write: a file that cannot be read is never replaced, and the
// failure is the write's ("write DIR/card.ini: a symbolic link, not followed").
Status read_card_text_to_write(const std::string& ini, std::string& text) {
    Status read = read_card_text(ini, text);
    if (!read) {
        return Status::with_reason("write", ini, read.reason(), read.error());
    }
    return read;
}

// The text given becomes the whole file, so callers pass the full text they read with their
// changes made in it, not just one section.
Status write_card_text(const std::string& ini, const std::string& text) {
    return write_whole_file(ini, text.data(), text.size(), FileAccess::usual, true, Links::refuse);
}

}  // namespace

std::string handheld_time_text(const HandheldTime& time) {
    if (time.year == 0) {
        return "";
    }
    // A year of up to four digits gives 19 characters, the length parse_handheld_time insists on.
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{time.year},
                  unsigned{time.month}, unsigned{time.day}, unsigned{time.hour},
                  unsigned{time.minute}, unsigned{time.second});
    return text;
}

bool parse_handheld_time(const std::string& text, HandheldTime& out) {
    // Empty text is a valid value, never, and is what handheld_time_text writes for year 0. On
    // failure out is left as it was.
    if (text.empty()) {
        out = HandheldTime{};
        return true;
    }
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // The widths in the format are upper limits and sscanf skips blanks before a number, so the
    // length is checked as well. The final %c converts only if something follows the seconds,
    // which makes the count 7 instead of 6. The day is held to 31 whatever the month.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &year, &month, &day, &hour,
                    &minute, &second, &tail) != 6 ||
        year == 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    out.year = static_cast<std::uint16_t>(year);
    out.month = static_cast<std::uint8_t>(month);
    out.day = static_cast<std::uint8_t>(day);
    out.hour = static_cast<std::uint8_t>(hour);
    out.minute = static_cast<std::uint8_t>(minute);
    out.second = static_cast<std::uint8_t>(second);
    return true;
}

HandheldTime handheld_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    HandheldTime t;
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 become year 2000, month 1.
    t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    t.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    t.day = static_cast<std::uint8_t>(local.tm_mday);
    t.hour = static_cast<std::uint8_t>(local.tm_hour);
    t.minute = static_cast<std::uint8_t>(local.tm_min);
    // tm_sec may be 60 in a leap second. parse_handheld_time refuses anything above 59, so a
    // stored 60 would make read_user fail later.
    t.second = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));
    return t;
}

bool HandheldDirectory::valid_database_name(std::string_view name) {
    // database_path joins the name without checking it, so this test comes first: a '/' would lead
    // into another directory, and a zero byte would end the path early where it is used as a C
    // string.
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
    // A failed step sets ec and ends the loop, so ec is looked at again after it. On failure out
    // may hold the entries found so far.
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
    // Directory iteration has no defined order; sorting by the names' bytes makes the result
    // repeatable.
    std::sort(out.begin(), out.end(),
              [](const HandheldFile& a, const HandheldFile& b) { return a.database < b.database; });
    return Status::ok();
}

Status HandheldDirectory::read_card(HandheldCard& out) const {
    const std::string ini = file(kCardIniName);
    std::string text;
    if (Status read = read_card_text(ini, text); !read) {
        return read;
    }
    bool has_ram = false;
    bool has_free = false;
    // Set before the lookup, because read_card_value leaves the field alone when the key is
    // absent.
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
        // The sum is 64 bits wide, so files totalling over 4 GiB do not wrap. With 16777216 bytes
        // of RAM and 1000000 used, 15777216 are free; when the files fill or exceed the RAM the
        // result is 0, as the subtraction would go below zero.
        std::uint64_t used = 0;
        for (const HandheldFile& f : files) {
            used += f.size;
        }
        out.free_ram = used >= out.ram_size ? 0 : static_cast<std::uint32_t>(out.ram_size - used);
    }
    // Only a FreeRam from card.ini can fail here, since the derived value is at most the RAM size.
    // Without RamSize it is held against the default, so FreeRam=20000000 alone is refused.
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
    const std::string ini = file(kCardIniName);
    std::string text;
    if (Status read = read_card_text_to_write(ini, text); !read) {
        return read;
    }
    // free_ram must not exceed ram_size, as read_card refuses a file where it does.
    std::vector<ProfileValue> values = {{kCardIniRamSize, std::to_string(ram_size)}};
    if (free_ram) {
        values.push_back({kCardIniFreeRam, std::to_string(*free_ram)});
    } else {
        // A FreeRam left behind would be read in place of the derived value, and would make
        // read_card fail if the new RAM size were smaller than it.
        remove_profile_key(text, kCardIniSection, kCardIniFreeRam);
    }
    set_profile_values(text, kCardIniSection, values);
    return write_card_text(ini, text);
}

std::string HandheldDirectory::default_user_name() const {
    fs::path path = fs::path(dir_.empty() ? "." : dir_).lexically_normal();
    // A path ending in '/' has an empty last component, so "/data/palm/" is cut to "/data/palm" to
    // give "palm".
    if (path.filename().empty()) {
        path = path.parent_path();
    }
    std::string name = path.filename().string();
    // Names such as "." say nothing about the folder, so the absolute path is used. For "." inside
    // /data/palm it normalises to "/data/palm/", which needs the same cut again. The root
    // directory still gives an empty name.
    if (name.empty() || name == "." || name == "..") {
        std::error_code ec;
        fs::path absolute = fs::absolute(dir_.empty() ? "." : dir_, ec).lexically_normal();
        if (absolute.filename().empty()) {
            absolute = absolute.parent_path();
        }
        name = absolute.filename().string();
    }
    return name;
}

Status HandheldDirectory::read_user(HandheldUser& out) const {
    const std::string ini = file(kCardIniName);
    std::string text;
    if (Status read = read_card_text(ini, text); !read) {
        return read;
    }
    out = HandheldUser{};
    // named records whether the key was found. write_user leaves UserName out when it is false, so
    // a name taken from the directory is not fixed in card.ini and follows a renamed folder.
    out.named = find_profile_value(text, kCardIniUserSection, kCardIniUserName, out.name);
    if (!out.named) {
        out.name = default_user_name();
    }
    struct Number {
        const char* key;
        std::uint32_t* field;
    };
    // Each key is paired with its field in out. An empty value leaves the field 0; a bad one stops
    // the read with out partly filled.
    for (const Number& n : {Number{kCardIniUserId, &out.user_id},
                            Number{kCardIniViewerId, &out.viewer_id},
                            Number{kCardIniLastSyncPc, &out.last_sync_pc}}) {
        std::string value;
        if (find_profile_value(text, kCardIniUserSection, n.key, value) && !value.empty() &&
            !parse_u32(value, *n.field)) {
            return Status::with_reason(
                "read", ini, std::string(n.key) + " is not a whole number below 4 GiB: " + value,
                EINVAL);
        }
    }
    struct Date {
        const char* key;
        HandheldTime* field;
    };
    for (const Date& d : {Date{kCardIniLastSync, &out.last_sync},
                          Date{kCardIniSuccessfulSync, &out.successful_sync}}) {
        std::string value;
        // No test for empty text is needed, unlike for the numbers: parse_handheld_time reads it
        // as never.
        if (find_profile_value(text, kCardIniUserSection, d.key, value) &&
            !parse_handheld_time(value, *d.field)) {
            return Status::with_reason(
                "read", ini, std::string(d.key) + " is not a date (YYYY-MM-DD HH:MM:SS): " + value,
                EINVAL);
        }
    }
    return Status::ok();
}

Status HandheldDirectory::write_user(const HandheldUser& user) const {
    const std::string ini = file(kCardIniName);
    std::string text;
    if (Status read = read_card_text_to_write(ini, text); !read) {
        return read;
    }
    std::vector<ProfileValue> values;
    if (user.named) {
        values.push_back({kCardIniUserName, user.name});
    }
    values.insert(values.end(), {
        {kCardIniUserId, std::to_string(user.user_id)},
        {kCardIniViewerId, std::to_string(user.viewer_id)},
        {kCardIniLastSyncPc, std::to_string(user.last_sync_pc)},
        {kCardIniLastSync, handheld_time_text(user.last_sync)},
        {kCardIniSuccessfulSync, handheld_time_text(user.successful_sync)},
    });
    // The numbers and dates hold no line ends, so only the name can be refused. The change is
    // still only in memory then, and card.ini stays as it was.
    if (!set_profile_values(text, kCardIniUserSection, values)) {
        return Status::with_reason("write", ini, "a user name cannot hold a line end", EINVAL);
    }
    return write_card_text(ini, text);
}

std::string hotsync_log_line(const char* text, std::int32_t activity) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + " " + std::to_string(activity);
    // Null or empty text gives a line that ends right after the activity, with no trailing blank.
    if (text != nullptr && *text != '\0') {
        std::string body = text;
        // A line end inside the text would split one entry into two lines. Each character becomes
        // its own blank, so "OK\r\nDone" is logged with two blanks between the words.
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
    // lstat looks at the name itself, so a symbolic link is reported as one and refused below, not
    // measured through its target.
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
    // Seeking past the end is no error for a regular file: if the log has become shorter than
    // offset, the result is empty. With offset 120 and a log of 170 bytes, the last 50 are
    // returned.
    if (::fseeko(log.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        return Status::from_errno("read", path, errno);
    }
    char chunk[16384];
    std::size_t got = 0;
    // fread returns 0 both at the end and on an error, so ferror decides below which it was. After
    // an error out keeps what was read before it.
    while ((got = std::fread(chunk, 1, sizeof chunk, log.get())) > 0) {
        out.append(chunk, got);
    }
    return std::ferror(log.get()) != 0 ? Status::from_errno("read", path, errno) : Status::ok();
}

Status HandheldDirectory::lock_for_sync(FileLock& lock) const {
    Status status = lock.acquire_folder(dir_.empty() ? "." : dir_, false);
    // Only the lock being held elsewhere gets this wording. The error code stays EWOULDBLOCK, so a
    // caller can tell a busy handheld from a lock that failed for another reason.
    if (status.error() == EWOULDBLOCK) {
        return Status::with_reason("", "", "the handheld " + dir_ + " is being synced",
                                   EWOULDBLOCK);
    }
    return status;
}

}  // namespace talvo
