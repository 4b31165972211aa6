/*
 * Carries out Sync Manager calls against one locked handheld directory. attach must succeed first;
 * after that a call passes through begin_call, which counts it and lets the fault switches fail
 * it, then checks its arguments, and then leaves the work to HandheldDatabases or the directory.
 * Calls on an open database go through begin_on, which also looks up the handle. A failure returns
 * a code and may leave more detail in last_error_, which the next call clears. detach drops the
 * open databases and gives back the lock.
 */
#include "handheld/attached_handheld.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/stale_temporaries.h"

namespace talvo {
namespace {

constexpr std::uint8_t kFlagMask = 0xF0;
// Each registration gets this same handle, and unregister_conduit ignores the one it is given.
constexpr std::int32_t kConduitHandle = 1;

}  // namespace

SyncResult AttachedHandheld::attach(const std::string& directory, const SyncFaults& faults) {
    // Starting from the detached state gives up the lock of an earlier attach and resets counters
    // and faults. If a later step fails, the object therefore stays detached.
    detach();
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined counts as not a
    // directory.
    if (!std::filesystem::is_directory(directory, ec)) {
        return fail(SYNCERR_NOT_FOUND, directory + ": not a directory");
    }
    HandheldDirectory dir(directory);
    // The lock lives in a member and not in dir, so it outlasts this function and is held until
    // detach releases it.
    if (Status locked = dir.lock_for_sync(sync_lock_); !locked) {
        return fail(SYNCERR_FILE_ALREADY_OPEN, locked.message());
    }
    // The sync lock keeps out the other writers of the handheld. A failure to clean up
    // leaves the old temporaries; the sync itself can still run.
    remove_stale_temporaries_locked(directory);
    databases_.set_directory(std::move(dir));
    faults_ = faults;
    // This comes last, because begin_call refuses work until it is set.
    attached_ = true;
    return SYNCERR_NONE;
}

// The databases are dropped while the lock is still held. The progress hook is left in place, so
// it stays set over a new attach.
void AttachedHandheld::detach() {
    databases_.drop_all();
    sync_lock_.release();
    attached_ = false;
    calls_ = 0;
    aimed_calls_ = 0;
    connection_lost_ = false;
    faults_ = SyncFaults{};
    last_error_.clear();
}

SyncResult AttachedHandheld::begin_call(const char* operation) {
    // What a failure has to tell is of the call that failed, never of an earlier one.
    last_error_.clear();
    // A call made while nothing is attached is not counted.
    if (!attached_) {
        return SYNCERR_COMM_NOT_INIT;
    }
    const bool aimed_at = faults_.fail_at_operation == operation;
    // Two counts go to the verdict: the number of this call among those since attach, and its
    // number among calls of the aimed operation, or 0 for another operation. If the switches aim
    // at SyncWriteRec and the third call is the first write, the verdict gets 3 and 1.
    SyncResult forced = faults_.verdict(++calls_, aimed_at ? ++aimed_calls_ : 0);
    if (forced != SYNCERR_NONE) {
        // Once set, this stays set through later successful calls, until detach.
        connection_lost_ = connection_lost_ || forced == SYNCERR_LOST_CONNECTION;
        return fail(forced, "call " + std::to_string(calls_) + " failed by the fault switch");
    }
    return SYNCERR_NONE;
}

// Returning the code unchanged lets a caller record the message and leave in one statement.
SyncResult AttachedHandheld::fail(SyncResult result, std::string message) {
    last_error_ = std::move(message);
    return result;
}

void AttachedHandheld::progress(const std::string& text) const {
    if (progress_ != nullptr) {
        // The pointer refers to the caller's string, so the hook has to copy the text if it needs
        // it after returning.
        progress_(text.c_str(), progress_context_);
    }
}

SyncResult AttachedHandheld::begin_on(const char* operation, const SyncDbHandle* db, bool writing,
                                      OpenDatabase*& open) {
    // This form of test, used throughout, relies on SYNCERR_NONE being zero. The call is counted
    // before its arguments are looked at, so one with a null argument still advances the fault
    // switches.
    if (SyncResult r = begin_call(operation)) {
        return r;
    }
    if (db == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    return databases_.get(*db, writing, open);
}

SyncResult AttachedHandheld::from_databases(SyncResult result) {
    // When the databases have no message, last_error_ stays empty as begin_call left it.
    if (result != SYNCERR_NONE && !databases_.message().empty()) {
        last_error_ = databases_.message();
    }
    return result;
}

// Describes the record first and copies its data afterwards, so the caller has the index, id,
// flags, category and size even when the copy is refused. The index must already be checked, since
// it is used directly.
SyncResult AttachedHandheld::fill_record(const OpenDatabase& open, std::size_t index,
                                         SyncRecordInfo& record) {
    const PalmRecord& stored = open.db.records[index];
    record.index = static_cast<std::uint16_t>(index);
    record.record_id = stored.unique_id;
    // The stored byte holds flags in its upper half and the category below: 0x43 gives the flags
    // 0x40, and the category is masked out separately.
    record.attributes = stored.attributes & kFlagMask;
    record.category = stored.attributes & kPdbRecCategoryMask;
    record.byte_count = static_cast<std::uint32_t>(stored.data.size());
    // A record of 300 bytes with a buffer of 256 reports byte_count 300 and copies nothing. Since
    // this comes before the null test, a null buffer of size 0 can be used to ask for the size of
    // a record that has data.
    if (stored.data.size() > record.buffer_size) {
        return SYNCERR_LOCAL_BUFF_TOO_SMALL;
    }
    // An empty record needs no buffer, so a null one is accepted for it.
    if (!stored.data.empty()) {
        if (record.buffer == nullptr) {
            return SYNCERR_BAD_ARG;
        }
        std::memcpy(record.buffer, stored.data.data(), stored.data.size());
    }
    progress("Reading " + open.db.name + ": record " + std::to_string(index + 1) + " of " +
             std::to_string(open.db.records.size()));
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::register_conduit(std::int32_t* conduit_handle) {
    if (SyncResult r = begin_call("SyncRegisterConduit")) {
        return r;
    }
    if (conduit_handle == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    *conduit_handle = kConduitHandle;
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::unregister_conduit(std::int32_t) {
    return begin_call("SyncUnregisterConduit");
}

SyncResult AttachedHandheld::open_database(const char* name, std::int32_t card, SyncDbHandle* db,
                                           std::uint8_t mode) {
    if (SyncResult r = begin_call("SyncOpenDatabase")) {
        return r;
    }
    // At least one of the read and write bits must be set; other bits in mode are passed on to the
    // databases.
    if (name == nullptr || db == nullptr || (mode & (SYNC_MODE_READ | SYNC_MODE_WRITE)) == 0) {
        return SYNCERR_BAD_ARG;
    }
    if (card != 0) {
        return SYNCERR_NOT_FOUND;
    }
    // The handle goes into a local first, so the caller's variable is untouched when opening
    // fails.
    SyncDbHandle handle = 0;
    if (SyncResult r = from_databases(databases_.open(name, mode, handle))) {
        return r;
    }
    progress(std::string("Opening ") + name);
    *db = handle;
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::find_db_by_name(const char* name, std::int32_t card,
                                             SyncDbInfo* info) {
    if (SyncResult r = begin_call("SyncFindDbByName")) {
        return r;
    }
    if (name == nullptr || info == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    if (card != 0) {
        return SYNCERR_NOT_FOUND;
    }
    // The summary is likewise read into a local, and info is overwritten once the database has
    // been found.
    DatabaseSummary db;
    if (SyncResult r = from_databases(databases_.describe(name, db))) {
        return r;
    }
    *info = SyncDbInfo{};
    info->creator = db.creator;
    info->type = db.type;
    info->attributes = db.attributes;
    info->version = db.version;
    info->record_count = db.record_count;
    // The copy stops one short of the array, and info was zeroed above, so a longer name is cut
    // and still ends in a NUL.
    std::strncpy(info->name, name, sizeof info->name - 1);
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::create_db(SyncCreateInfo* info) {
    if (SyncResult r = begin_call("SyncCreateDB")) {
        return r;
    }
    if (info == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    // strnlen stops at the array's end, so a name that fills it without a NUL is not read past.
    std::string name(info->name, strnlen(info->name, sizeof info->name));
    if (info->card != 0) {
        return SYNCERR_BAD_ARG;
    }
    SyncDbHandle handle = 0;
    if (SyncResult r = from_databases(databases_.create(name, info->creator, info->type,
                                                        info->flags, info->version, handle))) {
        return r;
    }
    progress("Creating " + name);
    info->db = handle;
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::purge_all_records(SyncDbHandle db) {
    OpenDatabase* open = nullptr;
    // Asking for write access makes a database opened for reading fail here, before any record is
    // removed.
    if (SyncResult r = begin_on("SyncPurgeAllRecs", &db, true, open)) {
        return r;
    }
    HandheldDatabases::purge_all(*open);
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::get_record_count(SyncDbHandle db, std::uint16_t* count) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncGetDBRecordCount", &db, false, open)) {
        return r;
    }
    // The handle is checked before count, so a call wrong in both reports the handle's error.
    if (count == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    *count = static_cast<std::uint16_t>(open->db.records.size());
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::read_record_by_index(SyncRecordInfo* record) {
    OpenDatabase* open = nullptr;
    // A null record turns into a null handle, which begin_on rejects, so the lines below can use
    // record without testing it again.
    if (SyncResult r =
            begin_on("SyncReadRecordByIndex", record ? &record->db : nullptr, false, open)) {
        return r;
    }
    // This has to pass before fill_record, which does not check the index itself.
    if (SyncResult r = HandheldDatabases::check_visible(*open, record->index)) {
        return r;
    }
    return fill_record(*open, record->index, *record);
}

SyncResult AttachedHandheld::read_next_modified(SyncRecordInfo* record) {
    OpenDatabase* open = nullptr;
    if (SyncResult r =
            begin_on("SyncReadNextModifiedRec", record ? &record->db : nullptr, false, open)) {
        return r;
    }
    std::size_t index = 0;
    if (SyncResult r = HandheldDatabases::next_modified(*open, index)) {
        return r;
    }
    // A buffer too small moves on too, as the handheld's own iterator does: the caller
    // learns the record's index and size, and the next call brings the next record.
    return fill_record(*open, index, *record);
}

SyncResult AttachedHandheld::reset_sync_flags(SyncDbHandle db) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncResetSyncFlags", &db, true, open)) {
        return r;
    }
    HandheldDatabases::reset_sync_flags(*open);
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::write_record(SyncRecordInfo* record) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncWriteRec", record ? &record->db : nullptr, true, open)) {
        return r;
    }
    // A null buffer is allowed when byte_count is 0, which writes a record without data.
    if (record->buffer == nullptr && record->byte_count > 0) {
        return SYNCERR_BAD_ARG;
    }
    std::size_t index = 0;
    std::uint32_t id = 0;
    if (SyncResult r = HandheldDatabases::write_record(
            *open, record->record_id, record->attributes, record->category,
            std::span<const unsigned char>(record->buffer, record->byte_count), index, id)) {
        return r;
    }
    // The caller's index and id are replaced after a successful write, so after a failure they
    // still hold what was asked for.
    record->index = static_cast<std::uint16_t>(index);
    record->record_id = id;
    progress("Writing " + open->db.name + ": record " + std::to_string(record->index + 1));
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::close_database(SyncDbHandle db) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncDBClose", &db, false, open)) {
        return r;
    }
    // The name is copied because open must not be used once the database is closed.
    const std::string name = open->db.name;
    if (SyncResult r = from_databases(databases_.close(db))) {
        return r;
    }
    progress("Closing " + name);
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::read_card_info(std::int32_t card, SyncCardInfo* info) {
    if (SyncResult r = begin_call("SyncReadSingleCardInfo")) {
        return r;
    }
    if (info == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    if (card != 0) {
        return SYNCERR_NOT_FOUND;
    }
    // Reading into a local leaves info untouched on failure; on success just the two memory sizes
    // are filled in.
    HandheldCard read;
    if (Status status = databases_.directory().read_card(read); !status) {
        return fail(SYNCERR_REMOTE_SYS, status.message());
    }
    info->ram_size = read.ram_size;
    info->free_ram = read.free_ram;
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::yield_cycles(std::uint16_t) {
    // No waiting takes place: the call is counted and may be failed by the switches, and the time
    // given is ignored.
    return begin_call("SyncYieldCycles");
}

SyncResult AttachedHandheld::add_log_entry(const char* text, std::int32_t activity, std::int32_t) {
    // This does the clearing and the attached test of begin_call by hand, so that a log entry does
    // not shift the call number at which a fault is due.
    last_error_.clear();
    if (!attached_) {
        return SYNCERR_COMM_NOT_INIT;
    }
    if (Status appended = databases_.directory().append_log(text, activity); !appended) {
        return fail(SYNCERR_UNKNOWN, appended.message());
    }
    return SYNCERR_NONE;
}

}  // namespace talvo
