/*
 * Turns each Sync Manager operation into DLP requests over one link and turns the replies back
 * into SYNCERR_ results. An operation checks its arguments, fills a typed request and hands it to
 * exchange(), which goes through begin() and exchange_request() before parsing the reply. A
 * refusal by the handheld fails that one operation and leaves the session usable, while a failed
 * link is remembered in connection_lost_ and fails the exchanges that follow. attach() has to
 * succeed before anything can be sent, and after end_sync() begin() turns further requests away.
 * open_ maps the handles the handheld gave out to database names, for progress texts and to find a
 * database that is already open.
 */
#include "handheld/linked_handheld.h"

#include <unistd.h>

#include <cstring>

#include "base/windows1252.h"
#include "handheld/handheld_directory.h"
#include "handheld/palm_database.h"
#include "link/link_stream.h"

namespace talvo {
namespace {

// The one handle every registration gets; unregister_conduit() ignores the handle it is given, so
// nothing here tells conduits apart.
constexpr std::int32_t kConduitHandle = 1;
// The largest record the handheld takes, as in a folder.
constexpr std::uint32_t kMaxRecordSize = 65535;
// What a written record keeps of the attributes it is given, as in a folder.
constexpr std::uint8_t kWritableFlags = SYNC_REC_DIRTY | SYNC_REC_PRIVATE;
// Shortest silence on the link, measured from last_traffic_ms_, after which yield_cycles() sends a
// keep-alive.
constexpr long long kKeepAliveIntervalMs = 1000;

// Now in the handheld's local time, as the directory keeps its sync times.
DlpDateTime local_now() {
    // The clock is read once, so all six fields belong to the same moment even when a minute or a
    // day is just turning over.
    const HandheldTime now = handheld_time_now();
    DlpDateTime stamp;
    stamp.year = now.year;
    stamp.month = now.month;
    stamp.day = now.day;
    stamp.hour = now.hour;
    stamp.minute = now.minute;
    stamp.second = now.second;
    return stamp;
}

// A number that names this desktop in the handheld's "last synced with" field.
std::uint32_t desktop_id() {
    // gethostid() returns a long, of which the low 32 bits are kept to fit the field.
    return static_cast<std::uint32_t>(::gethostid());
}

// A response without fields of its own.
struct NoFields {};
// exchange() needs a dlp_parse() for whatever response type it is given. The callers here pass a
// null NoFields pointer, which picks the type and skips the parsing, so this overload mainly lets
// the template compile.
Status dlp_parse(const DlpResponse&, NoFields&) {
    return Status::ok();
}

}  // namespace

// Several DLP errors share one result, so the mapping cannot be reversed; the handheld's own error
// name survives only in the message exchange_request() builds.
SyncResult sync_result_of_dlp_error(std::uint16_t error) {
    switch (static_cast<DlpError>(error)) {
        case DlpError::none:
            return SYNCERR_NONE;
        case DlpError::system:
            return SYNCERR_REMOTE_SYS;
        case DlpError::illegal_request:
        case DlpError::not_supported:
            return SYNCERR_UNKNOWN_REQUEST;
        case DlpError::memory:
            return SYNCERR_REMOTE_MEM;
        case DlpError::param:
        case DlpError::size:
            return SYNCERR_REMOTE_BAD_ARG;
        case DlpError::not_found:
            return SYNCERR_NOT_FOUND;
        case DlpError::none_open:
            return SYNCERR_FILE_NOT_OPEN;  // nothing open under the handle given
        case DlpError::already_open:
            return SYNCERR_FILE_ALREADY_OPEN;
        case DlpError::too_many_open:
            return SYNCERR_TOO_MANY_OPEN_FILES;
        case DlpError::exists:
            return SYNCERR_FILE_ALREADY_EXIST;
        case DlpError::open:
            return SYNCERR_FILE_OPEN;
        case DlpError::deleted:
            return SYNCERR_RECORD_DELETED;
        case DlpError::busy:
            return SYNCERR_RECORD_BUSY;
        case DlpError::read_only:
            return SYNCERR_READ_ONLY;
        case DlpError::space:
            return SYNCERR_REMOTE_NO_SPACE;
        case DlpError::limit:
            return SYNCERR_LIMIT_EXCEEDED;
        case DlpError::sync:
            return SYNCERR_REMOTE_CANCEL_SYNC;
        case DlpError::wrapper:
            return SYNCERR_BAD_ARG_WRAPPER;
        case DlpError::argument:
            return SYNCERR_ARG_MISSING;
        case DlpError::unused1:
            break;
    }
    // Reached for unused1 and for any number that is no DlpError at all, since the cast above
    // accepts every 16-bit value.
    return SYNCERR_UNKNOWN;
}

// Starts from a clean state, opens the link, then reads the system and user information as the
// first two exchanges. Unless both succeed the link is dropped again, so a caller never holds a
// half-opened session. Whatever the first cause was, the result is SYNCERR_LOST_CONNECTION.
SyncResult LinkedHandheld::attach(UniqueFd fd, LinkTransport transport, std::string name,
                                  const LinkOptions& options) {
    detach();
    std::unique_ptr<DesktopLink> link;
    // The fd and the name are moved into open(), so neither can be used for a second try.
    if (Status opened = DesktopLink::open(std::move(fd), std::move(name), transport, options, link);
        !opened) {
        connection_lost_ = true;
        return fail(SYNCERR_LOST_CONNECTION, opened.message());
    }
    link_ = std::move(link);
    // Set before the first exchange so that the silence is never measured from an earlier session.
    last_traffic_ms_ = monotonic_ms();
    SyncResult result = exchange("ReadSysInfo", DlpReadSysInfoRequest{}, &system_);
    if (result == SYNCERR_NONE) {
        result = exchange("ReadUserInfo", DlpReadUserInfoRequest{}, &user_);
        // The handheld keeps its texts in Windows-1252.
        user_name_ = windows1252_to_utf8(user_.user_name);
    }
    if (result != SYNCERR_NONE) {
        // detach() clears last_error_ and connection_lost_, so the reason is copied out first and
        // both are set again afterwards.
        std::string why = last_error_;
        detach();
        connection_lost_ = true;
        return fail(SYNCERR_LOST_CONNECTION, why);
    }
    return SYNCERR_NONE;
}

// Returns the object to its unattached state, also as the first step of attach(). The progress
// hook stays, so it can be set before attaching. log_entries_ is emptied too: a caller that wants
// the log must take it before detaching or attaching again.
void LinkedHandheld::detach() {
    link_.reset();
    system_ = DlpSysInfo{};
    user_ = DlpUserInfo{};
    user_name_.clear();
    connection_lost_ = false;
    lost_reason_.clear();
    ended_ = false;
    open_.clear();
    log_entries_.clear();
    last_error_.clear();
}

// Hands result back so that a caller can record the message and return in one statement.
SyncResult LinkedHandheld::fail(SyncResult result, std::string message) {
    last_error_ = std::move(message);
    return result;
}

// Marks the link as lost for good; only detach(), directly or through attach(), lifts that.
SyncResult LinkedHandheld::lose(std::string message) {
    connection_lost_ = true;
    // Only the first reason is kept. begin() quotes it in each later message, and storing those
    // messages in turn would nest the quotes deeper with every call.
    if (lost_reason_.empty()) {
        lost_reason_ = message;
    }
    return fail(SYNCERR_LOST_CONNECTION, std::move(message));
}

// The hook gets a pointer into text, valid only while the hook runs.
void LinkedHandheld::progress(const std::string& text) const {
    if (progress_ != nullptr) {
        progress_(text.c_str(), progress_context_);
    }
}

// An unknown handle gives an empty name, which is harmless because the result only goes into
// progress texts.
std::string LinkedHandheld::database_name(SyncDbHandle db) const {
    auto it = open_.find(db);
    return it == open_.end() ? std::string() : it->second;
}

// The gate in front of a request. It clears the last error, then tests for no link, a lost link
// and an ended sync in that order, so a link lost after the end is reported as lost. Operations
// that check arguments call it first, which makes a dead link win over a bad argument; when they
// go on to exchange() it simply runs a second time.
SyncResult LinkedHandheld::begin(const char* operation) {
    last_error_.clear();
    if (link_ == nullptr) {
        return SYNCERR_COMM_NOT_INIT;
    }
    if (connection_lost_ || link_->broken()) {
        return lose(std::string(operation) + ": the link to the handheld was lost earlier (" +
                    lost_reason_ + ")");
    }
    if (ended_) {
        return fail(SYNCERR_COMM_NOT_INIT, std::string(operation) + ": the sync has ended");
    }
    return SYNCERR_NONE;
}

// Sends one request and sorts the outcome into three kinds: the link broke, the call failed with
// the link intact, or the handheld answered with an error. Only the first ends the session.
SyncResult LinkedHandheld::exchange_request(const char* operation, const DlpRequest& request,
                                            DlpResponse& response) {
    // SYNCERR_NONE counts as false, so this form of test, used throughout, is taken only on
    // failure.
    if (SyncResult r = begin(operation)) {
        return r;
    }
    Status called = link_->call(request, response);
    // Noted for failed calls as well, which puts off the next keep-alive by a full interval.
    last_traffic_ms_ = monotonic_ms();
    if (!called) {
        if (link_->broken()) {
            return lose(std::string(operation) + ": " + called.message());
        }
        // The link still works, so the fault is laid on the request and later calls may go on.
        return fail(SYNCERR_BAD_ARG, std::string(operation) + ": " + called.message());
    }
    if (response.error != 0) {
        return fail(
            sync_result_of_dlp_error(response.error),
            std::string(operation) + ": the handheld answered " + dlp_error_name(response.error));
    }
    return SYNCERR_NONE;
}

template <typename Request, typename Response>
SyncResult LinkedHandheld::exchange(const char* operation, const Request& request, Response* out) {
    DlpResponse response;
    if (SyncResult r = exchange_request(operation, dlp_request(request), response)) {
        return r;
    }
    // A null out means the caller wants nothing but success or failure, and the reply's contents
    // are not looked at.
    if (out != nullptr) {
        if (Status parsed = dlp_parse(response, *out); !parsed) {
            // A reply that does not hold what its request asks for: the handheld is not one
            // this desktop can go on with.
            return lose(std::string(operation) + ": " + parsed.message());
        }
    }
    return SYNCERR_NONE;
}

// A refused WriteUserInfo does not stop the EndOfSync request, so the handheld is still told that
// the sync is over; only a lost connection ends the method early. If both fail, the EndOfSync
// error is returned. If WriteUserInfo was refused as read-only and EndOfSync went through, the
// caller gets SYNCERR_READ_ONLY.
SyncResult LinkedHandheld::end_sync(bool complete) {
    DlpWriteUserInfoRequest user;
    // Flags the two fields filled in below.
    user.modify = kDlpUserModifyLastSyncPc | kDlpUserModifySyncDate;
    user.last_sync_pc = desktop_id();
    user.last_sync = local_now();
    SyncResult written = exchange("WriteUserInfo", user, static_cast<NoFields*>(nullptr));
    if (written == SYNCERR_LOST_CONNECTION) {
        return written;
    }
    DlpEndOfSyncRequest end;
    end.status = complete ? kDlpEndNormal : kDlpEndOther;
    SyncResult ended = exchange("EndOfSync", end, static_cast<NoFields*>(nullptr));
    // Set whatever the handheld answered: the sync counts as over and is not ended twice.
    ended_ = true;
    return ended != SYNCERR_NONE ? ended : written;
}

SyncResult LinkedHandheld::register_conduit(std::int32_t* conduit_handle) {
    if (conduit_handle == nullptr) {
        // Nothing is sent without a place for the handle, but the state of the link still takes
        // precedence over the bad argument.
        SyncResult r = begin("SyncRegisterConduit");
        return r != SYNCERR_NONE ? r : SYNCERR_BAD_ARG;
    }
    // The handheld shows that a conduit is at work.
    if (SyncResult r =
            exchange("OpenConduit", DlpOpenConduitRequest{}, static_cast<NoFields*>(nullptr))) {
        return r;
    }
    *conduit_handle = kConduitHandle;
    return SYNCERR_NONE;
}

// Sends nothing; it only reports whether the session is still usable.
SyncResult LinkedHandheld::unregister_conduit(std::int32_t) {
    return begin("SyncUnregisterConduit");
}

SyncResult LinkedHandheld::open_database(const char* name, std::int32_t card, SyncDbHandle* db,
                                         std::uint8_t mode) {
    if (SyncResult r = begin("SyncOpenDatabase")) {
        return r;
    }
    if (name == nullptr || db == nullptr || (mode & (SYNC_MODE_READ | SYNC_MODE_WRITE)) == 0) {
        return SYNCERR_BAD_ARG;
    }
    // The request holds the card in one byte, so 256 would otherwise wrap to card 0. A card or
    // name that cannot exist is answered as not found without asking the handheld.
    if (card < 0 || card > 255 || !HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_NOT_FOUND;
    }
    DlpOpenDbRequest request;
    request.card = static_cast<std::uint8_t>(card);
    // The mode bits are passed on without translation, so this relies on the SYNC_MODE_ and
    // kDlpOpen constants having the same values. Other bits are dropped.
    request.mode = mode & (kDlpOpenRead | kDlpOpenWrite | kDlpOpenSecret);
    request.name = name;
    DlpDbHandle handle;
    if (SyncResult r = exchange("OpenDB", request, &handle)) {
        return r;
    }
    // Recorded only after the handheld has accepted, so open_ holds no handle from a failed open.
    open_[handle.handle] = name;
    *db = handle.handle;
    progress(std::string("Opening ") + name);
    return SYNCERR_NONE;
}

// Works in two steps: the database list gives the header fields, and an open database gives the
// record count. A failure in the second step leaves info filled in except for the count.
SyncResult LinkedHandheld::find_db_by_name(const char* name, std::int32_t card, SyncDbInfo* info) {
    if (SyncResult r = begin("SyncFindDbByName")) {
        return r;
    }
    if (name == nullptr || info == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    if (card < 0 || card > 255 || !HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_NOT_FOUND;
    }
    // The database list, a page at a time, until the name turns up.
    DlpReadDbListRequest list;
    list.flags = kDlpDbListRam | kDlpDbListMultiple;
    list.card = static_cast<std::uint8_t>(card);
    // Points into page, so page is declared outside the loop and must not be reset once a match is
    // found.
    const DlpDbInfo* found = nullptr;
    DlpDbList page;
    for (;;) {
        // A fresh page each round, so that no entry or flag from the previous reply can linger.
        page = DlpDbList{};
        if (SyncResult r = exchange("ReadDBList", list, &page)) {
            return r;
        }
        for (const DlpDbInfo& candidate : page.databases) {
            if (candidate.name == name) {
                found = &candidate;
                break;
            }
        }
        // Besides a match and the last page, two replies end the search because it could otherwise
        // run forever: a page that promises more but lists nothing, and a last index of 0xFFFF,
        // where adding one would wrap to 0 and start the list over.
        if (found != nullptr || (page.flags & kDlpDbListMore) == 0 || page.databases.empty() ||
            page.last_index == 0xFFFF) {
            break;
        }
        // A page whose last index is 19 is followed by a request starting at 20.
        list.start = static_cast<std::uint16_t>(page.last_index + 1);
    }
    if (found == nullptr) {
        return fail(SYNCERR_NOT_FOUND, std::string("SyncFindDbByName: no database ") + name);
    }
    *info = SyncDbInfo{};
    info->creator = found->creator;
    info->type = found->type;
    info->attributes = found->attributes;
    info->version = found->version;
    // Copies at most one byte less than the field; the last byte keeps the zero from the clearing
    // above, so the name is terminated.
    std::strncpy(info->name, name, sizeof info->name - 1);
    // The record count is the open database's: opened here for the asking when it is not.
    for (const auto& [handle, open_name] : open_) {
        if (open_name == name) {
            return get_record_count(handle, &info->record_count);
        }
    }
    // This handle stays out of open_ because it is closed again before the method returns.
    DlpOpenDbRequest open;
    open.card = static_cast<std::uint8_t>(card);
    open.mode = kDlpOpenRead | kDlpOpenSecret;
    open.name = name;
    DlpDbHandle handle;
    if (SyncResult r = exchange("OpenDB", open, &handle)) {
        return r;
    }
    DlpReadOpenDbInfoRequest count_request;
    count_request.handle = handle.handle;
    DlpOpenDbInfo count;
    SyncResult counted = exchange("ReadOpenDBInfo", count_request, &count);
    // Closed even when the count failed, so the handheld is not left with a database open that no
    // caller knows of. The count's error is then the one returned.
    DlpCloseDbRequest close;
    close.handle = handle.handle;
    SyncResult closed = exchange("CloseDB", close, static_cast<NoFields*>(nullptr));
    if (counted != SYNCERR_NONE) {
        return counted;
    }
    info->record_count = count.record_count;
    return closed;
}

SyncResult LinkedHandheld::create_db(SyncCreateInfo* info) {
    if (SyncResult r = begin("SyncCreateDB")) {
        return r;
    }
    if (info == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    // The name may fill its array with no terminating zero, so the length is bounded by the array.
    std::string name(info->name, strnlen(info->name, sizeof info->name));
    if (info->card < 0 || info->card > 255 || !HandheldDirectory::valid_database_name(name)) {
        return SYNCERR_BAD_ARG;
    }
    DlpCreateDbRequest request;
    request.creator = info->creator;
    request.type = info->type;
    request.card = static_cast<std::uint8_t>(info->card);
    request.attributes = info->flags;
    request.version = info->version;
    request.name = name;
    DlpDbHandle handle;
    if (SyncResult r = exchange("CreateDB", request, &handle)) {
        return r;
    }
    // A created database is open at once and needs close_database() like one from open_database().
    open_[handle.handle] = name;
    info->db = handle.handle;
    progress("Creating " + name);
    return SYNCERR_NONE;
}

// One request with all set empties the database, without a request per record. The handle is not
// looked up in open_: a wrong one is for the handheld to refuse.
SyncResult LinkedHandheld::purge_all_records(SyncDbHandle db) {
    DlpDeleteRecordRequest request;
    request.handle = db;
    request.all = true;
    return exchange("DeleteRecord", request, static_cast<NoFields*>(nullptr));
}

SyncResult LinkedHandheld::get_record_count(SyncDbHandle db, std::uint16_t* count) {
    if (count == nullptr) {
        SyncResult r = begin("SyncGetDBRecordCount");
        return r != SYNCERR_NONE ? r : SYNCERR_BAD_ARG;
    }
    DlpReadOpenDbInfoRequest request;
    request.handle = db;
    DlpOpenDbInfo info;
    if (SyncResult r = exchange("ReadOpenDBInfo", request, &info)) {
        return r;
    }
    *count = info.record_count;
    return SYNCERR_NONE;
}

// Shared end of both read operations: copies a received record into the caller's structure and
// buffer.
SyncResult LinkedHandheld::read_record(const char* operation, const DlpRecord& read,
                                       SyncRecordInfo& record, const std::string& database) {
    record.index = read.index;
    record.record_id = read.id;
    // Keeps the upper four bits, so 0xC2 becomes 0xC0; the category travels in its own field.
    record.attributes = read.attributes & 0xF0;
    record.category = read.category & kPdbRecCategoryMask;
    // Set before the size check, so the caller learns the space needed. A 300-byte record with a
    // buffer_size of 256 gives byte_count 300 and SYNCERR_LOCAL_BUFF_TOO_SMALL, with the buffer
    // untouched.
    record.byte_count = static_cast<std::uint32_t>(read.data.size());
    if (read.data.size() > record.buffer_size) {
        return fail(SYNCERR_LOCAL_BUFF_TOO_SMALL, std::string(operation) + ": a record of " +
                                                      std::to_string(read.data.size()) + " bytes");
    }
    // An empty record is fine with a null buffer, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (!read.data.empty()) {
        if (record.buffer == nullptr) {
            return SYNCERR_BAD_ARG;
        }
        std::memcpy(record.buffer, read.data.data(), read.data.size());
    }
    // Indexes count from 0, the text shown from 1.
    progress("Reading " + database + ": record " + std::to_string(read.index + 1));
    return SYNCERR_NONE;
}

SyncResult LinkedHandheld::read_record_by_index(SyncRecordInfo* record) {
    if (record == nullptr) {
        SyncResult r = begin("SyncReadRecordByIndex");
        return r != SYNCERR_NONE ? r : SYNCERR_BAD_ARG;
    }
    DlpReadRecordRequest request;
    request.handle = record->db;
    request.index = record->index;
    DlpRecord read;
    if (SyncResult r = exchange("ReadRecord", request, &read)) {
        return r;
    }
    return read_record("ReadRecord", read, *record, database_name(record->db));
}

// The request names only the database, so the handheld keeps the place in the sequence. Its
// not_found answer reaches the caller as SYNCERR_NOT_FOUND.
SyncResult LinkedHandheld::read_next_modified(SyncRecordInfo* record) {
    if (record == nullptr) {
        SyncResult r = begin("SyncReadNextModifiedRec");
        return r != SYNCERR_NONE ? r : SYNCERR_BAD_ARG;
    }
    DlpReadNextModifiedRecRequest request;
    request.handle = record->db;
    DlpRecord read;
    if (SyncResult r = exchange("ReadNextModifiedRec", request, &read)) {
        return r;
    }
    return read_record("ReadNextModifiedRec", read, *record, database_name(record->db));
}

SyncResult LinkedHandheld::reset_sync_flags(SyncDbHandle db) {
    DlpResetSyncFlagsRequest request;
    request.handle = db;
    return exchange("ResetSyncFlags", request, static_cast<NoFields*>(nullptr));
}

SyncResult LinkedHandheld::write_record(SyncRecordInfo* record) {
    if (SyncResult r = begin("SyncWriteRec")) {
        return r;
    }
    // A null buffer is accepted only together with a zero byte_count, which writes an empty
    // record.
    if (record == nullptr || (record->buffer == nullptr && record->byte_count > 0) ||
        record->record_id > kPdbMaxUniqueId) {
        return SYNCERR_BAD_ARG;
    }
    // Checked here before any bytes are copied: 65535 passes, 65536 does not.
    if (record->byte_count > kMaxRecordSize) {
        return SYNCERR_LIMIT_EXCEEDED;
    }
    DlpWriteRecordRequest request;
    request.handle = record->db;
    request.id = record->record_id;
    // Other attribute bits are dropped silently rather than refused.
    request.attributes = record->attributes & kWritableFlags;
    request.category = record->category & kPdbRecCategoryMask;
    if (record->byte_count > 0) {
        request.data.assign(record->buffer, record->buffer + record->byte_count);
    }
    DlpWrittenRecord written;
    if (SyncResult r = exchange("WriteRecord", request, &written)) {
        return r;
    }
    // The id the handheld answers with replaces the caller's, so the structure names the stored
    // record from here on.
    record->record_id = written.id;
    progress("Writing " + database_name(record->db));
    return SYNCERR_NONE;
}

SyncResult LinkedHandheld::close_database(SyncDbHandle db) {
    DlpCloseDbRequest request;
    request.handle = db;
    if (SyncResult r = exchange("CloseDB", request, static_cast<NoFields*>(nullptr))) {
        return r;
    }
    // The name has to be read before the entry is erased. When the close fails, the entry stays,
    // as the handle may still be open.
    progress("Closing " + database_name(db));
    open_.erase(db);
    return SYNCERR_NONE;
}

SyncResult LinkedHandheld::read_card_info(std::int32_t card, SyncCardInfo* info) {
    if (SyncResult r = begin("SyncReadSingleCardInfo")) {
        return r;
    }
    if (info == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    if (card < 0 || card > 255) {
        return SYNCERR_NOT_FOUND;
    }
    DlpReadStorageInfoRequest request;
    request.card = static_cast<std::uint8_t>(card);
    DlpStorageInfo storage;
    if (SyncResult r = exchange("ReadStorageInfo", request, &storage)) {
        return r;
    }
    // The reply is a list, so the card asked for is picked out by number; info is written only
    // when it is there.
    for (const DlpCardInfo& candidate : storage.cards) {
        if (candidate.card == card) {
            info->ram_size = candidate.ram_size;
            info->free_ram = candidate.free_ram;
            return SYNCERR_NONE;
        }
    }
    return fail(SYNCERR_NOT_FOUND,
                "ReadStorageInfo: the handheld has no card " + std::to_string(card));
}

// The time offered is ignored. With the last traffic at 5000 ms, a call at 5400 returns at once
// and one at 6000 sends a keep-alive.
SyncResult LinkedHandheld::yield_cycles(std::uint16_t) {
    if (SyncResult r = begin("SyncYieldCycles")) {
        return r;
    }
    const long long now = monotonic_ms();
    if (now - last_traffic_ms_ < kKeepAliveIntervalMs) {
        return SYNCERR_NONE;
    }
    last_traffic_ms_ = now;
    // Unlike a failed request, a failed keep-alive counts as a lost link without asking broken().
    if (Status sent = link_->keep_alive(); !sent) {
        return lose("keep-alive: " + sent.message());
    }
    return SYNCERR_NONE;
}

// Does not start with begin(), which would return before the desktop's copy is made when the link
// is lost or the sync has ended. exchange() runs that check afterwards, so the caller still gets
// the error.
SyncResult LinkedHandheld::add_log_entry(const char* text, std::int32_t activity, std::int32_t) {
    last_error_.clear();
    if (link_ == nullptr) {
        return SYNCERR_COMM_NOT_INIT;
    }
    // The desktop's copy is kept whatever becomes of the link: the HotSync Manager shows it.
    log_entries_ += hotsync_log_line(text, activity);
    DlpAddSyncLogEntryRequest request;
    request.text = text != nullptr ? text : "";
    // Each entry ends its own line in the handheld's log; a null text gives an empty line.
    request.text += "\n";
    return exchange("AddSyncLogEntry", request, static_cast<NoFields*>(nullptr));
}

}  // namespace talvo
