/*
 * Keeps a handheld's databases in memory while they are open, each as an entry of open_ under a
 * small handle. Opening reads a whole file and creating touches no file. Record changes are made
 * to the copy in memory and mark it changed, and closing writes a changed copy back. Callers turn
 * a handle into its entry with get, then pass that entry to the record functions, which share its
 * next_modified position and do not check its mode themselves. An operation that works by name or
 * handle first clears message_, so a text found there belongs to the latest one.
 */
#include "handheld/handheld_databases.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_kind.h"

namespace talvo {
namespace {

// What a written record keeps of the attributes it is given.
constexpr std::uint8_t kWritableFlags = kPdbRecDirty | kPdbRecPrivate;

// Whether anything stands at path, a link included (it is refused when opened, not taken for
// a missing database).
bool file_exists(const std::string& path) {
    // symlink_status looks at a link itself, so a dangling link still counts as present. The
    // error_code form reports instead of throwing, and a path whose status cannot be had counts as
    // absent.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

DatabaseSummary summary_of(const PalmDatabase& db, const std::string& name) {
    DatabaseSummary s;
    s.name = name;
    s.attributes = db.attributes;
    s.version = db.version;
    s.creation_date = db.creation_date;
    s.modification_date = db.modification_date;
    s.backup_date = db.backup_date;
    s.modification_number = db.modification_number;
    s.type = db.type;
    s.creator = db.creator;
    s.record_count = static_cast<std::uint16_t>(db.records.size());
    return s;
}

}  // namespace

// Entries of the former directory are dropped without being written, and their handles stop being
// valid. Close what must be kept before calling this.
void HandheldDatabases::set_directory(HandheldDirectory directory) {
    open_.clear();
    dir_ = std::move(directory);
    message_.clear();
}

// Stores the text and hands the code back, so a caller can do both in one return. Results returned
// without it leave the message empty.
SyncResult HandheldDatabases::fail(SyncResult result, std::string message) {
    message_ = std::move(message);
    return result;
}

// Picks the lowest free number from 1: with 1 and 3 open it gives 2. Zero is never given out. The
// number is not reserved until the caller puts an entry in open_, and a closed handle's number can
// be given out again.
SyncResult HandheldDatabases::new_handle(SyncDbHandle& handle) const {
    if (open_.size() >= kMaxOpen) {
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

// The comparison is exact. open and create both store the requested name in db.name, so the name
// held inside a file plays no part.
const OpenDatabase* HandheldDatabases::find_by_name(const std::string& name) const {
    for (const auto& [handle, open] : open_) {
        if (open.db.name == name) {
            return &open;
        }
    }
    return nullptr;
}

// A separate list, so a caller can close databases while going through it without disturbing an
// iteration of open_.
std::vector<SyncDbHandle> HandheldDatabases::handles() const {
    std::vector<SyncDbHandle> out;
    for (const auto& [handle, open] : open_) {
        out.push_back(handle);
    }
    return out;
}

// Nothing enters open_ and handle is not set until the file has been read in full, so a failure
// leaves no half-open entry. Only a failed read leaves a message.
SyncResult HandheldDatabases::open(const std::string& name, std::uint8_t mode,
                                   SyncDbHandle& handle) {
    message_.clear();
    if (!HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_NOT_FOUND;
    }
    if (find_by_name(name) != nullptr) {
        return SYNCERR_FILE_ALREADY_OPEN;
    }
    SyncDbHandle chosen = 0;
    if (SyncResult r = new_handle(chosen)) {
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
    // With a seed of 0 and ids 5 and 9 the seed ends at 10; a seed of 20 would stay 20.
    for (const PalmRecord& record : open.db.records) {
        open.db.unique_id_seed = std::max(open.db.unique_id_seed, record.unique_id + 1);
    }
    open_.emplace(chosen, std::move(open));
    handle = chosen;
    return SYNCERR_NONE;
}

// Makes the entry in memory only. If it is dropped before a successful close, no file appears.
SyncResult HandheldDatabases::create(const std::string& name, std::uint32_t creator,
                                     std::uint32_t type, std::uint16_t attributes,
                                     std::uint16_t version, SyncDbHandle& handle) {
    message_.clear();
    if (!HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_BAD_ARG;
    }
    std::string path = dir_.database_path(name);
    // Both checks are needed: a database created but not yet closed has no file, and one on disk
    // may not be open.
    if (find_by_name(name) != nullptr || file_exists(path)) {
        return SYNCERR_FILE_ALREADY_EXIST;
    }
    SyncDbHandle chosen = 0;
    if (SyncResult r = new_handle(chosen)) {
        return r;
    }
    OpenDatabase open;
    open.path = path;
    open.mode = SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SHOW_PRIVATE;
    open.changed = true;  // the file is made at close, even when empty
    open.db.name = name;
    open.db.creator = creator;
    open.db.type = type;
    open.db.attributes = attributes;
    open.db.version = version;
    open.db.creation_date = open.db.modification_date = palm_time_now();
    open_.emplace(chosen, std::move(open));
    handle = chosen;
    return SYNCERR_NONE;
}

SyncResult HandheldDatabases::describe(const std::string& name, DatabaseSummary& out) {
    message_.clear();
    if (!HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_NOT_FOUND;
    }
    // The open copy comes first because it may hold changes, or a whole new database, that the
    // file does not have yet.
    if (const OpenDatabase* open = find_by_name(name)) {
        out = summary_of(open->db, name);
        return SYNCERR_NONE;
    }
    std::string path = dir_.database_path(name);
    if (!file_exists(path)) {
        return SYNCERR_NOT_FOUND;
    }
    PalmDatabase read;
    if (Status status = read_palm_database(path, read); !status) {
        return fail(SYNCERR_REMOTE_SYS, status.message());
    }
    out = summary_of(read, name);
    return SYNCERR_NONE;
}

// Each file that is not open is read in full through describe. A file that cannot be read is left
// out and does not fail the listing.
SyncResult HandheldDatabases::list(std::vector<DatabaseSummary>& out) {
    message_.clear();
    out.clear();
    std::vector<HandheldFile> files;
    if (Status listed = dir_.list_files(files); !listed) {
        return fail(SYNCERR_REMOTE_SYS, listed.message());
    }
    for (const HandheldFile& file : files) {
        DatabaseSummary summary;
        if (!HandheldDirectory::valid_database_name(file.database) ||
            describe(file.database, summary) != SYNCERR_NONE) {
            continue;
        }
        out.push_back(std::move(summary));
    }
    // The databases created and not yet closed are on the handheld too.
    for (const auto& [handle, open] : open_) {
        // An open database with a file was already listed through that file, so only the missing
        // names are added here.
        const bool listed = std::any_of(out.begin(), out.end(), [&](const DatabaseSummary& s) {
            return s.name == open.db.name;
        });
        if (!listed) {
            out.push_back(summary_of(open.db, open.db.name));
        }
    }
    std::sort(out.begin(), out.end(), [](const DatabaseSummary& a, const DatabaseSummary& b) {
        return a.name < b.name;
    });
    // describe may have left the message of a skipped file, which must not accompany a successful
    // result.
    message_.clear();
    return SYNCERR_NONE;
}

SyncResult HandheldDatabases::remove(const std::string& name) {
    message_.clear();
    if (!HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_NOT_FOUND;
    }
    if (find_by_name(name) != nullptr) {
        return SYNCERR_FILE_OPEN;
    }
    const std::string path = dir_.database_path(name);
    struct stat st {};
    // lstat does not follow a link, so a link fails the regular-file test below and is neither
    // removed nor followed.
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? SYNCERR_NOT_FOUND
                               : fail(SYNCERR_REMOTE_SYS,
                                      Status::from_errno("stat", path, errno).message());
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(SYNCERR_REMOTE_SYS, not_a_regular_file("remove", path, st.st_mode).message());
    }
    if (::unlink(path.c_str()) != 0) {
        return fail(SYNCERR_REMOTE_SYS, Status::from_errno("remove", path, errno).message());
    }
    return SYNCERR_NONE;
}

// Gives the entry behind a handle; pass writing as true before any function that changes records.
// The pointer refers into open_, so it must not be used after the entry is closed or dropped. An
// unknown handle sets it to null.
SyncResult HandheldDatabases::get(SyncDbHandle handle, bool writing, OpenDatabase*& open) {
    message_.clear();
    auto it = open_.find(handle);
    open = it == open_.end() ? nullptr : &it->second;
    if (open == nullptr) {
        return SYNCERR_FILE_NOT_OPEN;
    }
    if (writing && !open->writable()) {
        return SYNCERR_READ_ONLY;
    }
    return SYNCERR_NONE;
}

SyncResult HandheldDatabases::close(SyncDbHandle handle) {
    OpenDatabase* open = nullptr;
    if (SyncResult r = get(handle, false, open)) {
        return r;
    }
    // An unchanged database is closed without touching its file.
    if (open->changed) {
        open->db.modification_date = palm_time_now();
        ++open->db.modification_number;
        if (Status written = write_palm_database(open->path, open->db); !written) {
            // The entry stays open with its changes, so the close can be tried again. Taking the
            // count back makes the retry add one in total: 7 becomes 8, returns to 7, then becomes
            // 8 again.
            --open->db.modification_number;
            return fail(written.error() == ENOSPC ? SYNCERR_REMOTE_NO_SPACE : SYNCERR_REMOTE_SYS,
                        written.message());
        }
    }
    open_.erase(handle);
    return SYNCERR_NONE;
}

// Discards unsaved changes; use close to keep them.
void HandheldDatabases::drop_all() {
    open_.clear();
    message_.clear();
}

// A hidden record gives the same answer as an index past the end, so a caller cannot tell the two
// apart.
SyncResult HandheldDatabases::check_visible(const OpenDatabase& open, std::size_t index) {
    if (index >= open.db.records.size() || open.hidden(open.db.records[index])) {
        return SYNCERR_NOT_FOUND;
    }
    return SYNCERR_NONE;
}

// Finds deleted and hidden records too, so callers that care must test for these. index is left
// alone when nothing matches.
bool HandheldDatabases::find_record(const OpenDatabase& open, std::uint32_t id,
                                    std::size_t& index) {
    const std::vector<PalmRecord>& records = open.db.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].unique_id == id) {
            index = i;
            return true;
        }
    }
    return false;
}

// Resumes where the last call stopped. If records 1, 2 and 3 are dirty and 2 is also deleted,
// successive calls give 1, then 3, then not found. The dirty flags stay set; reset_sync_flags
// clears them.
SyncResult HandheldDatabases::next_modified(OpenDatabase& open, std::size_t& index) {
    const std::vector<PalmRecord>& records = open.db.records;
    for (std::size_t i = open.next_modified; i < records.size(); ++i) {
        const PalmRecord& candidate = records[i];
        if ((candidate.attributes & kPdbRecDirty) == 0 ||
            (candidate.attributes & kPdbRecDeleted) != 0 || open.hidden(candidate)) {
            continue;
        }
        // The iterator moves on whatever the caller makes of the record (a buffer too small
        // included), as the handheld's own does.
        open.next_modified = i + 1;
        index = i;
        return SYNCERR_NONE;
    }
    // Standing at the end, the position equals the index of the next record appended, so a dirty
    // record added later is still found.
    open.next_modified = records.size();
    return SYNCERR_NOT_FOUND;
}

// An id of 0 adds a record under a new id, a known id replaces that record in place, and an
// unknown one adds a record under the id given. The limits are tested before anything is changed.
SyncResult HandheldDatabases::write_record(OpenDatabase& open, std::uint32_t id,
                                           std::uint8_t attributes, std::uint8_t category,
                                           std::span<const unsigned char> data,
                                           std::size_t& index, std::uint32_t& written_id) {
    if (id > kPdbMaxUniqueId) {
        return SYNCERR_BAD_ARG;
    }
    if (data.size() > kMaxRecordSize) {
        return SYNCERR_LIMIT_EXCEEDED;
    }
    std::vector<PalmRecord>& records = open.db.records;
    PalmRecord* target = nullptr;
    std::size_t found = 0;
    if (id != 0 && find_record(open, id, found)) {
        target = &records[found];
        index = found;
    }
    if (target == nullptr) {
        if (records.size() >= kPdbMaxRecords) {
            return SYNCERR_LIMIT_EXCEEDED;
        }
        PalmRecord added;
        added.unique_id = id != 0 ? id : next_unique_id(open.db);
        records.push_back(std::move(added));
        // Taken only after push_back, which may move the whole vector and leave earlier pointers
        // dangling.
        target = &records.back();
        index = records.size() - 1;
    }
    // The deleted flag is not among those kept, so writing over a deleted record makes it a live
    // one again. Category bits come from category alone, never from attributes.
    target->attributes = static_cast<std::uint8_t>((attributes & kWritableFlags) |
                                                   (category & kPdbRecCategoryMask));
    target->data.assign(data.begin(), data.end());
    written_id = target->unique_id;
    open.changed = true;
    return SYNCERR_NONE;
}

SyncResult HandheldDatabases::purge_record(OpenDatabase& open, std::uint32_t id) {
    std::size_t index = 0;
    if (!find_record(open, id, index) || open.hidden(open.db.records[index])) {
        return SYNCERR_NOT_FOUND;
    }
    open.db.records.erase(open.db.records.begin() + static_cast<std::ptrdiff_t>(index));
    // Keeps the iterator on the same record. With it at 3, erasing index 1 moves it to 2; erasing
    // index 3 leaves it at 3, where the following record now stands.
    if (open.next_modified > index) {
        --open.next_modified;
    }
    open.changed = true;
    return SYNCERR_NONE;
}

void HandheldDatabases::purge_all(OpenDatabase& open) {
    // Emptying an already empty database is no change, so it causes no write at close.
    if (!open.db.records.empty()) {
        open.db.records.clear();
        open.changed = true;
    }
    open.next_modified = 0;
}

void HandheldDatabases::purge_deleted(OpenDatabase& open) {
    std::vector<PalmRecord>& records = open.db.records;
    std::vector<PalmRecord> kept;
    kept.reserve(records.size());
    std::size_t iterator = 0;  // where next_modified stands among the records kept
    for (std::size_t i = 0; i < records.size(); ++i) {
        if ((records[i].attributes & kPdbRecDeleted) != 0) {
            continue;
        }
        // Counts the kept records before the old position. With five records, 1 and 3 deleted and
        // the iterator at 3, records 0 and 2 count, giving 2, which is where old record 4 now
        // stands.
        if (i < open.next_modified) {
            ++iterator;
        }
        kept.push_back(std::move(records[i]));
    }
    if (kept.size() != records.size()) {
        open.changed = true;
    }
    records = std::move(kept);
    open.next_modified = iterator;
}

// Clears only the dirty flag; deleted records stay until purge_deleted. The database counts as
// changed only if some flag was set.
void HandheldDatabases::reset_sync_flags(OpenDatabase& open) {
    for (PalmRecord& record : open.db.records) {
        if (record.attributes & kPdbRecDirty) {
            record.attributes &= static_cast<std::uint8_t>(~kPdbRecDirty);
            open.changed = true;
        }
    }
}

}  // namespace talvo
