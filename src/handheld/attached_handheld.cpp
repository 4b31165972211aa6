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
// What a written record keeps of the attributes it is given.
constexpr std::uint8_t kWritableFlags = kPdbRecDirty | kPdbRecPrivate;
constexpr std::int32_t kConduitHandle = 1;

// Whether anything stands at path, a link included (it is refused when opened, not taken for
// a missing database).
bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

SyncResult AttachedHandheld::attach(const std::string& directory, const SyncFaults& faults) {
    detach();
    std::error_code ec;
    if (!std::filesystem::is_directory(directory, ec)) {
        return fail(SYNCERR_NOT_FOUND, directory + ": not a directory");
    }
    HandheldDirectory dir(directory);
    if (Status locked = dir.lock_for_sync(sync_lock_); !locked) {
        return fail(SYNCERR_FILE_ALREADY_OPEN, locked.message());
    }
    // The sync lock keeps out the other writers of the handheld. A failure to clean up
    // leaves the old temporaries; the sync itself can still run.
    remove_stale_temporaries_locked(directory);
    dir_ = std::move(dir);
    faults_ = faults;
    attached_ = true;
    return SYNCERR_NONE;
}

void AttachedHandheld::detach() {
    open_.clear();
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
    if (!attached_) {
        return SYNCERR_COMM_NOT_INIT;
    }
    const bool aimed_at = faults_.fail_at_operation == operation;
    SyncResult forced = faults_.verdict(++calls_, aimed_at ? ++aimed_calls_ : 0);
    if (forced != SYNCERR_NONE) {
        connection_lost_ = connection_lost_ || forced == SYNCERR_LOST_CONNECTION;
        return fail(forced, "call " + std::to_string(calls_) + " failed by the fault switch");
    }
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::fail(SyncResult result, std::string message) {
    last_error_ = std::move(message);
    return result;
}

void AttachedHandheld::progress(const std::string& text) const {
    if (progress_ != nullptr) {
        progress_(text.c_str(), progress_context_);
    }
}

SyncResult AttachedHandheld::begin_on(const char* operation, const SyncDbHandle* db, bool writing,
                                      OpenDatabase*& open) {
    if (SyncResult r = begin_call(operation)) {
        return r;
    }
    if (db == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    open = find_open(*db);
    if (open == nullptr) {
        return SYNCERR_FILE_NOT_OPEN;
    }
    if (writing && (open->mode & SYNC_MODE_WRITE) == 0) {
        return SYNCERR_READ_ONLY;
    }
    return SYNCERR_NONE;
}

AttachedHandheld::OpenDatabase* AttachedHandheld::find_open(SyncDbHandle db) {
    auto it = open_.find(db);
    return it == open_.end() ? nullptr : &it->second;
}

const AttachedHandheld::OpenDatabase* AttachedHandheld::find_open_by_name(
    const std::string& name) const {
    for (const auto& [handle, open] : open_) {
        if (open.db.name == name) {
            return &open;
        }
    }
    return nullptr;
}

SyncResult AttachedHandheld::new_handle(SyncDbHandle& handle) const {
    if (open_.size() >= kMaxOpenDatabases) {
        return SYNCERR_TOO_MANY_OPEN_FILES;
    }
    for (unsigned h = 1; h <= 255; ++h) {
        if (open_.count(static_cast<SyncDbHandle>(h)) == 0) {
            handle = static_cast<SyncDbHandle>(h);
            return SYNCERR_NONE;
        }
    }
    return SYNCERR_TOO_MANY_OPEN_FILES;
}

bool AttachedHandheld::hidden(const OpenDatabase& open, const PalmRecord& record) const {
    return (record.attributes & kPdbRecPrivate) != 0 && (open.mode & SYNC_MODE_SHOW_PRIVATE) == 0;
}

SyncResult AttachedHandheld::fill_record(const OpenDatabase& open, std::size_t index,
                                         SyncRecordInfo& record) {
    const PalmRecord& stored = open.db.records[index];
    record.index = static_cast<std::uint16_t>(index);
    record.record_id = stored.unique_id;
    record.attributes = stored.attributes & kFlagMask;
    record.category = stored.attributes & kPdbRecCategoryMask;
    record.byte_count = static_cast<std::uint32_t>(stored.data.size());
    if (stored.data.size() > record.buffer_size) {
        return SYNCERR_LOCAL_BUFF_TOO_SMALL;
    }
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
    if (name == nullptr || db == nullptr || (mode & (SYNC_MODE_READ | SYNC_MODE_WRITE)) == 0) {
        return SYNCERR_BAD_ARG;
    }
    if (card != 0 || !HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_NOT_FOUND;
    }
    if (find_open_by_name(name) != nullptr) {
        return SYNCERR_FILE_ALREADY_OPEN;
    }
    SyncDbHandle handle = 0;
    if (SyncResult r = new_handle(handle)) {
        return r;
    }
    OpenDatabase open;
    open.path = dir_.database_path(name);
    open.mode = mode;
    if (!file_exists(open.path)) {
        return SYNCERR_NOT_FOUND;
    }
    if (Status read = read_palm_database(open.path, open.db); !read) {
        return fail(SYNCERR_REMOTE_SYS, read.message());
    }
    // The file's name is the one the handheld knows it by. The seed moves past every id in
    // the file, so a purge never lets an id come back (a seed of 0 is common in files that
    // other tools write).
    open.db.name = name;
    for (const PalmRecord& record : open.db.records) {
        open.db.unique_id_seed = std::max(open.db.unique_id_seed, record.unique_id + 1);
    }
    progress("Opening " + open.db.name);
    open_.emplace(handle, std::move(open));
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
    if (card != 0 || !HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_NOT_FOUND;
    }
    PalmDatabase read;
    const PalmDatabase* db = nullptr;
    if (const OpenDatabase* open = find_open_by_name(name)) {
        db = &open->db;
    } else {
        std::string path = dir_.database_path(name);
        if (!file_exists(path)) {
            return SYNCERR_NOT_FOUND;
        }
        if (Status status = read_palm_database(path, read); !status) {
            return fail(SYNCERR_REMOTE_SYS, status.message());
        }
        db = &read;
    }
    *info = SyncDbInfo{};
    info->creator = db->creator;
    info->type = db->type;
    info->attributes = db->attributes;
    info->version = db->version;
    info->record_count = static_cast<std::uint16_t>(db->records.size());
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
    std::string name(info->name, strnlen(info->name, sizeof info->name));
    if (info->card != 0 || !HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_BAD_ARG;
    }
    std::string path = dir_.database_path(name);
    if (find_open_by_name(name) != nullptr || file_exists(path)) {
        return SYNCERR_FILE_ALREADY_EXIST;
    }
    SyncDbHandle handle = 0;
    if (SyncResult r = new_handle(handle)) {
        return r;
    }
    OpenDatabase open;
    open.path = path;
    open.mode = SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SHOW_PRIVATE;
    open.changed = true;  // the file is made at close, even when empty
    open.db.name = name;
    open.db.creator = info->creator;
    open.db.type = info->type;
    open.db.attributes = info->flags;
    open.db.version = info->version;
    open.db.creation_date = open.db.modification_date = palm_time_now();
    progress("Creating " + name);
    open_.emplace(handle, std::move(open));
    info->db = handle;
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::purge_all_records(SyncDbHandle db) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncPurgeAllRecs", &db, true, open)) {
        return r;
    }
    if (!open->db.records.empty()) {
        open->db.records.clear();
        open->changed = true;
    }
    open->next_modified = 0;
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::get_record_count(SyncDbHandle db, std::uint16_t* count) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncGetDBRecordCount", &db, false, open)) {
        return r;
    }
    if (count == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    *count = static_cast<std::uint16_t>(open->db.records.size());
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::read_record_by_index(SyncRecordInfo* record) {
    OpenDatabase* open = nullptr;
    if (SyncResult r =
            begin_on("SyncReadRecordByIndex", record ? &record->db : nullptr, false, open)) {
        return r;
    }
    if (record->index >= open->db.records.size() ||
        hidden(*open, open->db.records[record->index])) {
        return SYNCERR_NOT_FOUND;
    }
    return fill_record(*open, record->index, *record);
}

SyncResult AttachedHandheld::read_next_modified(SyncRecordInfo* record) {
    OpenDatabase* open = nullptr;
    if (SyncResult r =
            begin_on("SyncReadNextModifiedRec", record ? &record->db : nullptr, false, open)) {
        return r;
    }
    const std::vector<PalmRecord>& records = open->db.records;
    for (std::size_t i = open->next_modified; i < records.size(); ++i) {
        const PalmRecord& candidate = records[i];
        if ((candidate.attributes & kPdbRecDirty) == 0 ||
            (candidate.attributes & kPdbRecDeleted) != 0 || hidden(*open, candidate)) {
            continue;
        }
        // A buffer too small moves on too, as the handheld's own iterator does: the caller
        // learns the record's index and size, and the next call brings the next record.
        open->next_modified = i + 1;
        return fill_record(*open, i, *record);
    }
    open->next_modified = records.size();
    return SYNCERR_NOT_FOUND;
}

SyncResult AttachedHandheld::reset_sync_flags(SyncDbHandle db) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncResetSyncFlags", &db, true, open)) {
        return r;
    }
    for (PalmRecord& record : open->db.records) {
        if (record.attributes & kPdbRecDirty) {
            record.attributes &= static_cast<std::uint8_t>(~kPdbRecDirty);
            open->changed = true;
        }
    }
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::write_record(SyncRecordInfo* record) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncWriteRec", record ? &record->db : nullptr, true, open)) {
        return r;
    }
    if ((record->buffer == nullptr && record->byte_count > 0) ||
        record->record_id > kPdbMaxUniqueId) {
        return SYNCERR_BAD_ARG;
    }
    if (record->byte_count > kMaxRecordSize) {
        return SYNCERR_LIMIT_EXCEEDED;
    }
    std::vector<PalmRecord>& records = open->db.records;
    PalmRecord* target = nullptr;
    if (record->record_id != 0) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].unique_id == record->record_id) {
                target = &records[i];
                record->index = static_cast<std::uint16_t>(i);
            }
        }
    }
    if (target == nullptr) {
        if (records.size() >= kPdbMaxRecords) {
            return SYNCERR_LIMIT_EXCEEDED;
        }
        PalmRecord added;
        added.unique_id = record->record_id != 0 ? record->record_id : next_unique_id(open->db);
        records.push_back(std::move(added));
        target = &records.back();
        record->index = static_cast<std::uint16_t>(records.size() - 1);
    }
    target->attributes = static_cast<std::uint8_t>((record->attributes & kWritableFlags) |
                                                   (record->category & kPdbRecCategoryMask));
    target->data.assign(record->buffer, record->buffer + record->byte_count);
    record->record_id = target->unique_id;
    open->changed = true;
    progress("Writing " + open->db.name + ": record " + std::to_string(record->index + 1));
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::close_database(SyncDbHandle db) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = begin_on("SyncDBClose", &db, false, open)) {
        return r;
    }
    if (open->changed) {
        open->db.modification_date = palm_time_now();
        ++open->db.modification_number;
        if (Status written = write_palm_database(open->path, open->db); !written) {
            --open->db.modification_number;
            return fail(written.error() == ENOSPC ? SYNCERR_REMOTE_NO_SPACE : SYNCERR_REMOTE_SYS,
                        written.message());
        }
    }
    progress("Closing " + open->db.name);
    open_.erase(db);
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
    HandheldCard read;
    if (Status status = dir_.read_card(read); !status) {
        return fail(SYNCERR_REMOTE_SYS, status.message());
    }
    info->ram_size = read.ram_size;
    info->free_ram = read.free_ram;
    return SYNCERR_NONE;
}

SyncResult AttachedHandheld::yield_cycles(std::uint16_t) {
    return begin_call("SyncYieldCycles");
}

SyncResult AttachedHandheld::add_log_entry(const char* text, std::int32_t activity, std::int32_t) {
    last_error_.clear();
    if (!attached_) {
        return SYNCERR_COMM_NOT_INIT;
    }
    if (Status appended = dir_.append_log(text, activity); !appended) {
        return fail(SYNCERR_UNKNOWN, appended.message());
    }
    return SYNCERR_NONE;
}

}  // namespace talvo
