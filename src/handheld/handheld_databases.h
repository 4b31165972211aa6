// HandheldDatabases: the databases open on a handheld directory, and the rules a handheld
// keeps for them, shared by the Sync Manager over a folder (AttachedHandheld) and the
// handheld's end of a link (HandheldResponder), so that a HotSync over a link and the same
// HotSync from a folder leave the same records behind.
//
// Each open database is read whole into memory. A database opened for writing goes back to
// its file only when it is closed, written atomically, so a failed close or a lost link
// leaves the file as it was. Private records are hidden unless the database was opened to
// show them (SYNC_MODE_SHOW_PRIVATE). The unique-id seed moves past every id in the file at
// open, so an id once given does not come back. Results are the Sync Manager's; message()
// tells more of the failures that have more to tell (a malformed file, a failed write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "handheld/handheld_directory.h"
#include "handheld/palm_database.h"
#include "handheld/sync_manager.h"

namespace talvo {

// One open database.
struct OpenDatabase {
    PalmDatabase db;
    std::string path;
    std::uint8_t mode = 0;  // SYNC_MODE_*
    bool changed = false;   // written back at close
    std::size_t next_modified = 0;  // where the next-modified iterator looks on

    bool writable() const { return (mode & SYNC_MODE_WRITE) != 0; }
    // Whether record is hidden from this opening: private, and private records not shown.
    bool hidden(const PalmRecord& record) const {
        return (record.attributes & kPdbRecPrivate) != 0 && (mode & SYNC_MODE_SHOW_PRIVATE) == 0;
    }
};

// What a database list tells of one database.
struct DatabaseSummary {
    std::string name;
    std::uint16_t attributes = 0;
    std::uint16_t version = 0;
    std::uint32_t creation_date = 0, modification_date = 0, backup_date = 0;
    std::uint32_t modification_number = 0;
    std::uint32_t type = 0, creator = 0;
    std::uint16_t record_count = 0;
};

class HandheldDatabases {
  public:
    // At most this many databases open at once.
    static constexpr std::size_t kMaxOpen = 32;
    // The largest record the handheld takes.
    static constexpr std::uint32_t kMaxRecordSize = 65535;

    // The handheld's directory; every open database is dropped.
    void set_directory(HandheldDirectory directory);
    const HandheldDirectory& directory() const { return dir_; }
    const std::string& message() const { return message_; }

    // Opens the database name (its file NAME.pdb) with mode. SYNCERR_NOT_FOUND when name
    // cannot be a database or has no file; SYNCERR_FILE_ALREADY_OPEN; SYNCERR_TOO_MANY_OPEN_FILES;
    // SYNCERR_REMOTE_SYS when the file cannot be read (message says why).
    SyncResult open(const std::string& name, std::uint8_t mode, SyncDbHandle& handle);
    // Creates the database name, open for reading and writing with private records shown;
    // its file is made when it is closed. SYNCERR_BAD_ARG when name cannot be a database;
    // SYNCERR_FILE_ALREADY_EXIST when it is open or has a file; SYNCERR_TOO_MANY_OPEN_FILES.
    SyncResult create(const std::string& name, std::uint32_t creator, std::uint32_t type,
                      std::uint16_t attributes, std::uint16_t version, SyncDbHandle& handle);
    // What the database name is now: the open one as it stands, else its file.
    // SYNCERR_NOT_FOUND, or SYNCERR_REMOTE_SYS when the file cannot be read.
    SyncResult describe(const std::string& name, DatabaseSummary& out);
    // The databases of the directory, sorted by name, as describe tells them; a file that is
    // not a Palm record database is left out.
    SyncResult list(std::vector<DatabaseSummary>& out);
    // Deletes the database name: SYNCERR_FILE_OPEN while it is open, SYNCERR_NOT_FOUND,
    // SYNCERR_REMOTE_SYS when its file cannot be removed (or is not a regular file).
    SyncResult remove(const std::string& name);

    // The database open under handle: SYNCERR_FILE_NOT_OPEN when none is; SYNCERR_READ_ONLY
    // when writing to one opened for reading only.
    SyncResult get(SyncDbHandle handle, bool writing, OpenDatabase*& open);
    const OpenDatabase* find_by_name(const std::string& name) const;
    // Closes the database under handle, writing it back when it changed (a new modification
    // date and number). SYNCERR_REMOTE_NO_SPACE or SYNCERR_REMOTE_SYS when the write fails;
    // the database then stays open and its file as it was.
    SyncResult close(SyncDbHandle handle);
    // Drops every open database without writing it back.
    void drop_all();
    std::size_t open_count() const { return open_.size(); }
    // The handles of the open databases, lowest first.
    std::vector<SyncDbHandle> handles() const;

    // SYNCERR_NOT_FOUND when there is no record at index or it is hidden.
    static SyncResult check_visible(const OpenDatabase& open, std::size_t index);
    // The index of the record with id, visible or not; false when there is none.
    static bool find_record(const OpenDatabase& open, std::uint32_t id, std::size_t& index);
    // The next record marked modified and not deleted nor hidden; SYNCERR_NOT_FOUND when none
    // is left. The iterator moves past the record given.
    static SyncResult next_modified(OpenDatabase& open, std::size_t& index);
    // Writes a record: replaces the record with id, else adds one (with id, or a fresh id
    // when id is 0). Keeps the dirty and private flags of attributes and the category's low
    // four bits. SYNCERR_BAD_ARG for an id above 24 bits; SYNCERR_LIMIT_EXCEEDED for a record
    // above kMaxRecordSize or a database full.
    static SyncResult write_record(OpenDatabase& open, std::uint32_t id, std::uint8_t attributes,
                                   std::uint8_t category, std::span<const unsigned char> data,
                                   std::size_t& index, std::uint32_t& written_id);
    // Removes the record with id: SYNCERR_NOT_FOUND when there is none or it is hidden.
    static SyncResult purge_record(OpenDatabase& open, std::uint32_t id);
    static void purge_all(OpenDatabase& open);
    // Removes the records marked deleted.
    static void purge_deleted(OpenDatabase& open);
    // Clears the dirty flag of every record.
    static void reset_sync_flags(OpenDatabase& open);

  private:
    SyncResult new_handle(SyncDbHandle& handle) const;
    SyncResult fail(SyncResult result, std::string message);

    HandheldDirectory dir_{""};
    std::map<SyncDbHandle, OpenDatabase> open_;
    std::string message_;
};

}  // namespace talvo
