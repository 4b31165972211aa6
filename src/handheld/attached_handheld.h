// AttachedHandheld: the Sync Manager's state and operations over the one attached handheld
// directory, as libtalvosync.so exports them (handheld/sync_manager.h holds their
// contracts). The open databases and their rules are HandheldDatabases', which the
// handheld's end of a link shares: each open database is read whole into memory; a database
// opened for writing goes back to its file only when it is closed, written atomically, so a
// failed close or a pulled cable leaves the file as it was. Every operation counts as one call for the fault
// switches; the HotSync log entry does not. Nothing is traced.
#pragma once

#include <cstdint>
#include <string>

#include "handheld/handheld_databases.h"
#include "handheld/handheld_directory.h"
#include "handheld/palm_database.h"
#include "handheld/sync_faults.h"
#include "handheld/sync_manager.h"

namespace talvo {

class AttachedHandheld {
  public:
    // At most this many databases open at once.
    static constexpr std::size_t kMaxOpenDatabases = HandheldDatabases::kMaxOpen;
    // The largest record the handheld takes.
    static constexpr std::uint32_t kMaxRecordSize = HandheldDatabases::kMaxRecordSize;

    // Attaches to directory with the given fault switches (detaching first); the call count
    // starts at 0. SYNCERR_NOT_FOUND when directory is not a directory;
    // SYNCERR_FILE_ALREADY_OPEN when another sync holds the handheld ("the handheld DIR is
    // being synced"). Holds the handheld's sync lock until detach, and removes the temporary
    // files that killed runs left in the directory.
    SyncResult attach(const std::string& directory, const SyncFaults& faults);
    // Drops every open database without writing it back, and releases the handheld.
    void detach();
    bool attached() const { return attached_; }
    std::uint64_t calls() const { return calls_; }
    // Whether a call since attach failed with SYNCERR_LOST_CONNECTION.
    bool connection_lost() const { return connection_lost_; }
    // What the last call's failure has to tell beyond its code (a malformed database file,
    // a failed write), or empty: each call starts it afresh, so a failure that has nothing
    // more to tell leaves it empty.
    const std::string& last_error() const { return last_error_; }
    void set_last_error(std::string message) { last_error_ = std::move(message); }
    void set_progress(TalvoSyncProgress hook, void* context) {
        progress_ = hook;
        progress_context_ = context;
    }

    SyncResult register_conduit(std::int32_t* conduit_handle);
    SyncResult unregister_conduit(std::int32_t conduit_handle);
    SyncResult open_database(const char* name, std::int32_t card, SyncDbHandle* db,
                             std::uint8_t mode);
    SyncResult find_db_by_name(const char* name, std::int32_t card, SyncDbInfo* info);
    SyncResult create_db(SyncCreateInfo* info);
    SyncResult purge_all_records(SyncDbHandle db);
    SyncResult get_record_count(SyncDbHandle db, std::uint16_t* count);
    SyncResult read_record_by_index(SyncRecordInfo* record);
    SyncResult read_next_modified(SyncRecordInfo* record);
    SyncResult reset_sync_flags(SyncDbHandle db);
    SyncResult write_record(SyncRecordInfo* record);
    SyncResult close_database(SyncDbHandle db);
    SyncResult read_card_info(std::int32_t card, SyncCardInfo* info);
    SyncResult yield_cycles(std::uint16_t max_milliseconds);
    // Not a Sync Manager call: never counted, never failed by the switches.
    SyncResult add_log_entry(const char* text, std::int32_t activity, std::int32_t flags);

  private:
    // Counts the call of operation (its Sync Manager name) and gives the fault switches'
    // verdict (or SYNCERR_COMM_NOT_INIT when no directory is attached).
    SyncResult begin_call(const char* operation);
    // begin_call, then the database open under *db: SYNCERR_BAD_ARG when db is null,
    // SYNCERR_FILE_NOT_OPEN when nothing is open under it, SYNCERR_READ_ONLY when writing to
    // a database opened for reading only.
    SyncResult begin_on(const char* operation, const SyncDbHandle* db, bool writing,
                        OpenDatabase*& open);
    SyncResult fill_record(const OpenDatabase& open, std::size_t index, SyncRecordInfo& record);
    // result, with the databases' message as the failure's.
    SyncResult from_databases(SyncResult result);
    void progress(const std::string& text) const;
    SyncResult fail(SyncResult result, std::string message);

    FileLock sync_lock_;
    bool attached_ = false;
    SyncFaults faults_;
    std::uint64_t calls_ = 0;
    std::uint64_t aimed_calls_ = 0;  // calls of the operation TALVO_SYNC_FAIL_AT names
    bool connection_lost_ = false;
    HandheldDatabases databases_;
    std::string last_error_;
    TalvoSyncProgress progress_ = nullptr;
    void* progress_context_ = nullptr;
};

}  // namespace talvo
