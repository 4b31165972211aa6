// A handheld as a directory: one NAME.pdb per database, card.ini with the memory card's RAM
// size and free RAM in bytes (section [Card]) and the handheld's user information (section
// [User]), and HotSync.log with one line per HotSync log entry.
//
// The folder may come from a backup, so anything may stand at these names: its files are
// never opened through a symbolic link nor waited on, and a link, FIFO, device or directory
// in the place of one is refused at once, naming it (see not_a_regular_file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"
#include "platform/status.h"

namespace talvo {

inline constexpr const char* kCardIniName = "card.ini";
inline constexpr const char* kHotSyncLogName = "HotSync.log";
inline constexpr const char* kCardIniSection = "Card";
inline constexpr const char* kCardIniRamSize = "RamSize";
inline constexpr const char* kCardIniFreeRam = "FreeRam";
// The card of a handheld without card.ini.
inline constexpr std::uint32_t kDefaultRamSize = 16u << 20;
// The user information in card.ini: [User] with the user name (UTF-8), the user id, the
// viewer id and the last sync PC's id (whole numbers), and the dates of the last sync and
// of the last successful one (YYYY-MM-DD HH:MM:SS, the handheld's local time; empty: never).
inline constexpr const char* kCardIniUserSection = "User";
inline constexpr const char* kCardIniUserName = "UserName";
inline constexpr const char* kCardIniUserId = "UserId";
inline constexpr const char* kCardIniViewerId = "ViewerId";
inline constexpr const char* kCardIniLastSyncPc = "LastSyncPc";
inline constexpr const char* kCardIniLastSync = "LastSync";
inline constexpr const char* kCardIniSuccessfulSync = "SuccessfulSync";
// The longest user name a handheld keeps, in bytes of its own character set.
inline constexpr std::size_t kMaxUserNameBytes = 40;

struct HandheldCard {
    std::uint32_t ram_size = 0;  // bytes
    std::uint32_t free_ram = 0;  // bytes
};

// A date and time on the handheld's clock (local time, no zone); year 0 means never.
struct HandheldTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const HandheldTime&) const = default;
};

// The user information a HotSync reads and writes.
struct HandheldUser {
    std::string name;    // UTF-8
    bool named = false;  // card.ini names the user (else name is the directory's name)
    std::uint32_t user_id = 0, viewer_id = 0, last_sync_pc = 0;
    HandheldTime last_sync, successful_sync;
    bool operator==(const HandheldUser&) const = default;
};

// "YYYY-MM-DD HH:MM:SS", or "" for never.
std::string handheld_time_text(const HandheldTime& time);
// Reads what handheld_time_text writes (the fields in their ranges); false otherwise.
bool parse_handheld_time(const std::string& text, HandheldTime& out);
// The handheld's clock now (the local time of this machine).
HandheldTime handheld_time_now();

// A .pdb file of the directory.
struct HandheldFile {
    std::string database;  // the file name without ".pdb"
    std::string path;
    std::uint64_t size = 0;
};

// One HotSync log line as HotSync.log holds it: "YYYY-MM-DD HH:MM:SS ACTIVITY TEXT" in local
// time, the text's line ends made blanks, ending in a line end.
std::string hotsync_log_line(const char* text, std::int32_t activity);

class HandheldDirectory {
  public:
    explicit HandheldDirectory(std::string directory) : dir_(std::move(directory)) {}
    const std::string& directory() const { return dir_; }

    // Whether name can be a database of this directory: 1 to 31 bytes, no '/' and no zero
    // byte, not "." or "..". Other names are never looked up as files.
    static bool valid_database_name(std::string_view name);
    // DIR/NAME.pdb.
    std::string database_path(std::string_view name) const;

    // The .pdb files (regular files, not links), sorted by name.
    Status list_files(std::vector<HandheldFile>& out) const;

    // The card: RamSize and FreeRam of card.ini; a missing file or key gives a 16 MiB card
    // (RamSize) and what the database files leave of the RAM (FreeRam, at least 0). Fails
    // when a value is not a whole number of bytes below 4 GiB, or the free RAM exceeds the
    // RAM.
    Status read_card(HandheldCard& out) const;
    // Sets RamSize, and FreeRam when given (without it any FreeRam goes, and the free RAM is
    // what the database files leave), in one atomic replacement of card.ini; its other lines
    // (the user information) are kept.
    Status write_card(std::uint32_t ram_size, std::optional<std::uint32_t> free_ram) const;

    // The user information of card.ini's [User]. A missing file or key leaves its field 0 or
    // never; without a UserName key the user name is the directory's name (its last path
    // component). Fails when a number is not a whole number below 4 GiB or a date is not
    // YYYY-MM-DD HH:MM:SS.
    Status read_user(HandheldUser& out) const;
    // Sets the keys of [User] from user (UserName only when user.named) in one atomic
    // replacement of card.ini, keeping its other lines (the card's keys). Fails (EINVAL) for
    // a name that holds a line end.
    Status write_user(const HandheldUser& user) const;
    // The user name of a handheld whose card.ini names none: the directory's name.
    std::string default_user_name() const;

    // Appends "YYYY-MM-DD HH:MM:SS ACTIVITY TEXT" (local time; line ends in the text made
    // blanks) to HotSync.log in one write.
    Status append_log(const char* text, std::int32_t activity) const;
    // The size of HotSync.log: 0 when there is none.
    Status log_size(std::uint64_t& size) const;
    // What HotSync.log holds from offset on (the entries added since log_size gave offset);
    // empty when there is no log.
    Status read_log(std::uint64_t offset, std::string& out) const;

    // Takes the handheld's sync lock (the lock of the directory itself, so nothing is added
    // to the handheld) without waiting, held until lock is released or destroyed. Fails with
    // "the handheld DIR is being synced" (EWOULDBLOCK) when someone else holds it, or with why
    // it could not be taken.
    Status lock_for_sync(FileLock& lock) const;

  private:
    std::string file(const char* name) const;
    std::string dir_;
};

}  // namespace talvo
