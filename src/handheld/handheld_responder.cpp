/*
 * Answers the requests of a desktop one at a time from a handheld kept as a directory of files.
 * answer refuses everything until attach has taken the directory and its lock; then dispatch picks
 * a handler, which parses the arguments, works through databases_ or its directory, and packs a
 * response with ok or failed. Record and block requests work on the open database found under the
 * request's handle, while user, card and log requests go to the directory at once. problem_ holds
 * the text behind the latest failure, and sync_date_written_ carries the news of a written sync
 * date from write_user_info to end_of_sync. detach puts the session state back to its start.
 */
#include "handheld/handheld_responder.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/windows1252.h"
#include "handheld/conduit_api.h"
#include "link/dlp_requests.h"
#include "link/link_text.h"
#include "platform/stale_temporaries.h"

namespace talvo {
namespace {

// The upper four bits of a record's attribute byte are its flags. The lower four hold the
// category, which DLP carries in a field of its own, so the two must be parted before sending.
constexpr std::uint8_t kRecordFlagMask = 0xF0;
// The most ids one ReadRecordIDList answer carries: the answer stays well inside a message.
constexpr std::size_t kMaxIdsPerAnswer = 8192;
constexpr std::uint32_t kLocalizationId = 0;
const std::vector<unsigned char> kProductId = {'T', 'L', 'V', 'O'};
// Card 0 is told with this constant date; it does not come from the card's stored information.
const DlpDateTime kCardCreated{2002, 1, 1, 0, 0, 0};

// Copies field by field and checks nothing, so a time with year 0, which write_user_info accepts
// as no date, goes out unchanged.
DlpDateTime dlp_time(const HandheldTime& t) {
    return DlpDateTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

// The way back from dlp_time, equally unchecked: the values come straight from the desktop, and
// write_user_info has to test the result before it stores it.
HandheldTime handheld_time(const DlpDateTime& t) {
    HandheldTime h;
    h.year = t.year;
    h.month = t.month;
    h.day = t.day;
    h.hour = t.hour;
    h.minute = t.minute;
    h.second = t.second;
    return h;
}

// A date of a database (seconds since 1904 on the handheld's own clock, so no zone is
// involved), as DLP carries it; 0 is never.
DlpDateTime dlp_time_of(std::uint32_t palm_seconds) {
    // Without this case an unset date would come out as a real one at the very start of 1904.
    if (palm_seconds == 0) {
        return {};
    }
    // Moves the count from 1904 to the 1970 epoch of time_t: 2082844800 handheld seconds become 0,
    // which is 1970-01-01 00:00:00. Both sides are cast before subtracting, so that a date before
    // 1970 becomes a negative time instead of wrapping as an unsigned 32-bit value.
    const std::time_t t =
        static_cast<std::time_t>(palm_seconds) - static_cast<std::time_t>(kPalmEpochOffset);
    std::tm fields{};
    // gmtime_r is used because it adds no zone offset; localtime_r would shift the handheld's own
    // clock reading by this machine's zone.
    if (gmtime_r(&t, &fields) == nullptr) {
        return {};
    }
    // tm_year counts from 1900 and tm_mon from 0, so tm_year 102 with tm_mon 0 goes out as January
    // 2002.
    return DlpDateTime{static_cast<std::uint16_t>(fields.tm_year + 1900),
                       static_cast<std::uint8_t>(fields.tm_mon + 1),
                       static_cast<std::uint8_t>(fields.tm_mday),
                       static_cast<std::uint8_t>(fields.tm_hour),
                       static_cast<std::uint8_t>(fields.tm_min),
                       static_cast<std::uint8_t>(fields.tm_sec)};
}

// bytes[offset, offset + length), length kDlpReadToEnd meaning to the end.
std::vector<unsigned char> slice(const std::vector<unsigned char>& bytes, std::uint16_t offset,
                                 std::uint16_t length) {
    // An offset at or past the end gives no bytes rather than an error. The test also keeps the
    // subtraction below from wrapping.
    if (offset >= bytes.size()) {
        return {};
    }
    std::size_t count = bytes.size() - offset;
    // A length beyond the end is cut to what is there. Of 10 bytes with offset 4, length 3 gives
    // bytes 4 to 6, and length 100 gives the last 6.
    if (length != kDlpReadToEnd) {
        count = std::min<std::size_t>(count, length);
    }
    return std::vector<unsigned char>(bytes.begin() + offset, bytes.begin() + offset + count);
}

// Builds the answer shared by read_record and read_next_modified. The index is used without any
// check, so the caller must have made sure that it names a record the desktop may see.
DlpRecord record_answer(const OpenDatabase& open, std::size_t index, std::uint16_t offset,
                        std::uint16_t length) {
    const PalmRecord& stored = open.db.records[index];
    DlpRecord record;
    record.id = stored.unique_id;
    record.index = static_cast<std::uint16_t>(index);
    // One stored byte becomes two fields: an attribute byte of 0x43 goes out as flags 0x40 and
    // category 3.
    record.attributes = stored.attributes & kRecordFlagMask;
    record.category = stored.attributes & kPdbRecCategoryMask;
    record.data = slice(stored.data, offset, length);
    return record;
}

// A successful response with fields: dlp_response_arguments encodes them into the arguments of the
// response, chosen by the type of T.
template <typename T>
DlpResponse ok(DlpFunction function, const T& fields) {
    return DlpResponse{function, static_cast<std::uint16_t>(DlpError::none),
                       dlp_response_arguments(fields)};
}

// For requests whose success has nothing more to tell; the argument list stays empty.
DlpResponse ok(DlpFunction function) {
    return DlpResponse{function, static_cast<std::uint16_t>(DlpError::none), {}};
}

// The user name as the handheld holds it (Windows-1252, at most kMaxUserNameBytes).
std::string handheld_user_name(const std::string& utf8) {
    std::string name;
    // A name that cannot be converted is sent with the bytes it has, so that ReadUserInfo still
    // answers with a name instead of failing.
    if (!utf8_to_windows1252(utf8, name)) {
        name = utf8;
    }
    // The cut comes after the conversion because the limit counts bytes of the converted name: a
    // character that takes two bytes in UTF-8 takes one in Windows-1252.
    if (name.size() > kMaxUserNameBytes) {
        name.resize(kMaxUserNameBytes);
    }
    return name;
}

}  // namespace

// Many results fold into fewer errors, so the original result cannot be told from the error alone.
// That is why failed also keeps the message of the databases.
DlpError dlp_error_for(SyncResult result) {
    switch (result) {
        case SYNCERR_NONE:
            return DlpError::none;
        case SYNCERR_NOT_FOUND:
            return DlpError::not_found;
        case SYNCERR_FILE_NOT_OPEN:
            return DlpError::none_open;
        case SYNCERR_FILE_OPEN:
            return DlpError::open;
        case SYNCERR_FILE_ALREADY_OPEN:
            return DlpError::already_open;
        case SYNCERR_TOO_MANY_OPEN_FILES:
            return DlpError::too_many_open;
        case SYNCERR_FILE_ALREADY_EXIST:
            return DlpError::exists;
        case SYNCERR_READ_ONLY:
            return DlpError::read_only;
        case SYNCERR_REMOTE_NO_SPACE:
            return DlpError::space;
        case SYNCERR_REMOTE_MEM:
            return DlpError::memory;
        case SYNCERR_LIMIT_EXCEEDED:
            return DlpError::limit;
        case SYNCERR_RECORD_DELETED:
            return DlpError::deleted;
        case SYNCERR_RECORD_BUSY:
            return DlpError::busy;
        // A bad argument found on either side is the same thing to the desktop, so both results
        // share one error.
        case SYNCERR_BAD_ARG:
        case SYNCERR_REMOTE_BAD_ARG:
            return DlpError::param;
        case SYNCERR_UNKNOWN_REQUEST:
            return DlpError::not_supported;
        // A result with no case of its own still reaches the desktop as a failure, never as
        // success.
        default:
            return DlpError::system;
    }
}

// The order matters: the old session is dropped, the path checked, the lock taken, and only then
// is the directory touched and handed to databases_. A failure at any step returns with the
// responder detached.
Status HandheldResponder::attach(const std::string& directory) {
    detach();
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined is also reported
    // as not a directory.
    if (!std::filesystem::is_directory(directory, ec)) {
        return Status::with_reason("open the handheld", directory, "not a directory", ENOTDIR);
    }
    // Kept local until the lock is held, so that databases_ is not pointed at a directory that
    // another process may be working on.
    HandheldDirectory dir(directory);
    if (Status locked = dir.lock_for_sync(sync_lock_); !locked) {
        return locked;
    }
    // Must follow the lock: a temporary file belonging to a sync still running could otherwise be
    // taken for a leftover and removed.
    remove_stale_temporaries_locked(directory);
    databases_.set_directory(std::move(dir));
    attached_ = true;
    return Status::ok();
}

// The databases are dropped while the lock is still held, so nothing of this session is open once
// another process can take the directory. The log hook is the one thing set by the caller that
// stays, so it need not be set again after a new attach.
void HandheldResponder::detach() {
    databases_.drop_all();
    sync_lock_.release();
    attached_ = false;
    ended_ = false;
    end_status_ = 0;
    sync_date_written_ = false;
    log_.clear();
    problem_.clear();
}

// Takes the text from databases_ right away, so call it directly after the operation that failed;
// a later call on databases_ may leave another message there.
DlpResponse HandheldResponder::failed(DlpFunction function, SyncResult result) {
    return failed(function, dlp_error_for(result), databases_.message());
}

// Replaces problem_ even when no text is given, so the text of an earlier failure does not stay
// behind. The response carries the error code only; the text is for the caller of last_problem.
DlpResponse HandheldResponder::failed(DlpFunction function, DlpError error, std::string problem) {
    problem_ = std::move(problem);
    return DlpResponse{function, static_cast<std::uint16_t>(error), {}};
}

DlpResponse HandheldResponder::answer(const DlpRequest& request) {
    // Cleared before anything else, so that last_problem speaks of this request alone.
    problem_.clear();
    if (!attached_) {
        return failed(request.function, DlpError::system, "no handheld directory is attached");
    }
    return dispatch(request);
}

// ended_ is not looked at here: requests after EndOfSync are answered like others, and it is for
// the caller to stop when ended says so.
DlpResponse HandheldResponder::dispatch(const DlpRequest& request) {
    switch (request.function) {
        case DlpFunction::read_sys_info:
            return read_sys_info(request);
        case DlpFunction::read_user_info:
            return read_user_info(request);
        case DlpFunction::write_user_info:
            return write_user_info(request);
        case DlpFunction::read_storage_info:
            return read_storage_info(request);
        case DlpFunction::read_db_list:
            return read_db_list(request);
        case DlpFunction::open_db:
            return open_db(request);
        case DlpFunction::create_db:
            return create_db(request);
        case DlpFunction::close_db:
            return close_db(request);
        case DlpFunction::delete_db:
            return delete_db(request);
        case DlpFunction::read_open_db_info:
            return read_open_db_info(request);
        case DlpFunction::read_record:
            return read_record(request);
        case DlpFunction::read_next_modified_rec:
            return read_next_modified(request);
        case DlpFunction::write_record:
            return write_record(request);
        case DlpFunction::delete_record:
            return delete_record(request);
        case DlpFunction::reset_sync_flags:
            return reset_sync_flags(request);
        case DlpFunction::clean_up_database:
            return clean_up_database(request);
        case DlpFunction::reset_record_index:
            return reset_record_index(request);
        case DlpFunction::read_record_id_list:
            return read_record_id_list(request);
        // The application and sort blocks share their handlers; the flag is true for the sort
        // block.
        case DlpFunction::read_app_block:
            return read_block(request, false);
        case DlpFunction::read_sort_block:
            return read_block(request, true);
        case DlpFunction::write_app_block:
            return write_block(request, false);
        case DlpFunction::write_sort_block:
            return write_block(request, true);
        case DlpFunction::add_sync_log_entry:
            return add_sync_log_entry(request);
        // There is nothing to prepare for a conduit, so this succeeds without looking at the
        // arguments.
        case DlpFunction::open_conduit:
            return ok(request.function);
        case DlpFunction::end_of_sync:
            return end_of_sync(request);
        case DlpFunction::find_db:
            return find_db(request);
        case DlpFunction::get_sys_date_time:
            return get_sys_date_time(request);
        case DlpFunction::set_sys_date_time:
            return set_sys_date_time(request);
        // Acknowledged only: no state changes and nothing is restarted.
        case DlpFunction::reset_system:
            return ok(request.function);
        default:
            return failed(request.function, DlpError::not_supported);
    }
}

// Parses request as T into out; on failure answers dlpErrParam.
#define TALVO_PARSE(T, out)                                                        \
    T out;                                                                         \
    if (Status parsed = dlp_parse(request, out); !parsed) {                        \
        return failed(request.function, DlpError::param, parsed.message());        \
    }

// The database open under handle (for writing when writing), or the failure's answer.
#define TALVO_OPEN(handle, writing, open)                                          \
    OpenDatabase* open = nullptr;                                                  \
    if (SyncResult got = databases_.get((handle), (writing), open)) {              \
        return failed(request.function, got);                                      \
    }

DlpResponse HandheldResponder::read_sys_info(const DlpRequest& request) {
    // The macro declares fields and returns from the handler when parsing fails. Where fields is
    // not used afterwards, as here, it serves to refuse a malformed request.
    TALVO_PARSE(DlpReadSysInfoRequest, fields);
    DlpSysInfo info;
    info.rom_version = kHandheldRomVersion;
    info.locale = kLocalizationId;
    info.product_id = kProductId;
    info.has_versions = true;
    info.dlp_major = kHandheldDlpMajor;
    info.dlp_minor = kHandheldDlpMinor;
    info.compat_major = kHandheldDlpCompatMajor;
    info.compat_minor = kHandheldDlpCompatMinor;
    info.max_record_size = HandheldDatabases::kMaxRecordSize;
    return ok(request.function, info);
}

// Reads the stored user afresh for each request, so a WriteUserInfo earlier in the same session
// shows at once.
DlpResponse HandheldResponder::read_user_info(const DlpRequest& request) {
    TALVO_PARSE(DlpReadUserInfoRequest, fields);
    HandheldUser user;
    if (Status read = databases_.directory().read_user(user); !read) {
        return failed(request.function, DlpError::system, read.message());
    }
    DlpUserInfo info;
    info.user_id = user.user_id;
    info.viewer_id = user.viewer_id;
    info.last_sync_pc = user.last_sync_pc;
    info.successful_sync = dlp_time(user.successful_sync);
    info.last_sync = dlp_time(user.last_sync);
    info.user_name = handheld_user_name(user.name);
    return ok(request.function, info);
}

// A read, change and write back: values whose modify bit is not set keep what was stored. Every
// check comes before write_user, so a refused request leaves the stored user as it was, even if
// some of its other fields were good.
DlpResponse HandheldResponder::write_user_info(const DlpRequest& request) {
    TALVO_PARSE(DlpWriteUserInfoRequest, fields);
    const HandheldDirectory& dir = databases_.directory();
    HandheldUser user;
    if (Status read = dir.read_user(user); !read) {
        return failed(request.function, DlpError::system, read.message());
    }
    if (fields.modify & kDlpUserModifyUserId) {
        user.user_id = fields.user_id;
    }
    if (fields.modify & kDlpUserModifyViewerId) {
        user.viewer_id = fields.viewer_id;
    }
    if (fields.modify & kDlpUserModifyLastSyncPc) {
        user.last_sync_pc = fields.last_sync_pc;
    }
    if (fields.modify & kDlpUserModifySyncDate) {
        user.last_sync = handheld_time(fields.last_sync);
        HandheldTime check;
        // Year 0 stands for no date and skips the test. Any other date is written as text and
        // parsed again, so that what is stored can also be read back.
        if (user.last_sync.year != 0 &&
            !parse_handheld_time(handheld_time_text(user.last_sync), check)) {
            return failed(request.function, DlpError::param, "the last sync date is not a date");
        }
    }
    if (fields.modify & kDlpUserModifyName) {
        // A name that is too long is refused here, whereas handheld_user_name shortens one on the
        // way out.
        if (fields.user_name.size() > kMaxUserNameBytes ||
            fields.user_name.find_first_of("\r\n") != std::string::npos) {
            return failed(request.function, DlpError::param,
                          "a user name of more than 40 bytes or with a line end");
        }
        user.name = windows1252_to_utf8(fields.user_name);
        user.named = true;
    }
    if (Status written = dir.write_user(user); !written) {
        // Only a full disk is told as lack of space; other write errors have no closer DLP error
        // and go out as a system error.
        return failed(request.function, written.error() == ENOSPC ? DlpError::space : DlpError::system,
                      written.message());
    }
    // Set only after the write succeeded, and kept through later requests that leave the date
    // alone. end_of_sync relies on it to know that last_sync belongs to this session.
    sync_date_written_ = sync_date_written_ || (fields.modify & kDlpUserModifySyncDate) != 0;
    return ok(request.function);
}

// Card 0 is the only card, so a request for another one finds nothing and the answer has no more
// cards to announce.
DlpResponse HandheldResponder::read_storage_info(const DlpRequest& request) {
    TALVO_PARSE(DlpReadStorageInfoRequest, fields);
    if (fields.card != 0) {
        return failed(request.function, DlpError::not_found);
    }
    HandheldCard card;
    if (Status read = databases_.directory().read_card(card); !read) {
        return failed(request.function, DlpError::system, read.message());
    }
    std::vector<DatabaseSummary> databases;
    if (SyncResult r = databases_.list(databases)) {
        return failed(request.function, r);
    }
    DlpStorageInfo info;
    info.last_card = 0;
    info.more = false;
    DlpCardInfo entry;
    entry.card = 0;
    entry.version = 1;
    entry.created = kCardCreated;
    entry.rom_size = kHandheldRomSize;
    entry.ram_size = card.ram_size;
    entry.free_ram = card.free_ram;
    entry.name = "PalmCard";
    entry.manufacturer = "Palm Computing";
    info.cards.push_back(entry);
    info.has_db_counts = true;
    info.rom_db_count = 0;
    // Capped because the field has 16 bits: 70000 databases are told as 65535, where a plain cast
    // would give 4464.
    info.ram_db_count = static_cast<std::uint16_t>(std::min<std::size_t>(databases.size(), 0xffff));
    return ok(request.function, info);
}

// Each request lists the databases anew and treats start as a place in that list, so the handler
// keeps no state between pages.
DlpResponse HandheldResponder::read_db_list(const DlpRequest& request) {
    TALVO_PARSE(DlpReadDbListRequest, fields);
    // Every database is in RAM, on card 0.
    if ((fields.flags & kDlpDbListRam) == 0 || fields.card != 0) {
        return failed(request.function, DlpError::not_found);
    }
    std::vector<DatabaseSummary> databases;
    if (SyncResult r = databases_.list(databases)) {
        return failed(request.function, r);
    }
    // Also the answer for a handheld without databases. A desktop that walks the list by asking
    // for the next index is stopped by this error.
    if (fields.start >= databases.size()) {
        return failed(request.function, DlpError::not_found);
    }
    const std::size_t page = (fields.flags & kDlpDbListMultiple) ? kDbListPageSize : 1;
    // With 40 databases and the multiple flag, start 16 gives places 16 to 31 with the more flag,
    // and start 32 gives 32 to 39 without it. Without the multiple flag the page is a single
    // database.
    const std::size_t end = std::min(databases.size(), std::size_t{fields.start} + page);
    DlpDbList list;
    for (std::size_t i = fields.start; i < end; ++i) {
        const DatabaseSummary& s = databases[i];
        DlpDbInfo db;
        db.misc_flags = kDlpDbMiscRamBased;
        db.attributes = s.attributes;
        db.type = s.type;
        db.creator = s.creator;
        db.version = s.version;
        db.modification_number = s.modification_number;
        db.created = dlp_time_of(s.creation_date);
        db.modified = dlp_time_of(s.modification_date);
        db.backed_up = dlp_time_of(s.backup_date);
        db.index = static_cast<std::uint16_t>(i);
        db.name = s.name;
        list.databases.push_back(std::move(db));
    }
    // The index of the last entry sent, from which a desktop can go on. The check of start above
    // makes end greater than start, so end - 1 cannot wrap.
    list.last_index = static_cast<std::uint16_t>(end - 1);
    list.flags = end < databases.size() ? kDlpDbListMore : 0;
    return ok(request.function, list);
}

DlpResponse HandheldResponder::open_db(const DlpRequest& request) {
    TALVO_PARSE(DlpOpenDbRequest, fields);
    // Asking to show private records, or for exclusive use, is no access in itself: read or write
    // has to be there too.
    if ((fields.mode & (kDlpOpenRead | kDlpOpenWrite)) == 0) {
        return failed(request.function, DlpError::param);
    }
    if (fields.card != 0) {
        return failed(request.function, DlpError::not_found);
    }
    // The DLP open modes are the Sync Manager's (read, write, show private); exclusive is
    // what every opening here is.
    const std::uint8_t mode = fields.mode & (kDlpOpenRead | kDlpOpenWrite | kDlpOpenSecret);
    SyncDbHandle handle = 0;
    if (SyncResult r = databases_.open(fields.name, mode, handle)) {
        return failed(request.function, r);
    }
    return ok(request.function, DlpDbHandle{handle});
}

DlpResponse HandheldResponder::create_db(const DlpRequest& request) {
    TALVO_PARSE(DlpCreateDbRequest, fields);
    if (fields.card != 0) {
        // Creating on another card is a bad parameter, while the handlers that look for something
        // on it answer not found.
        return failed(request.function, DlpError::param);
    }
    // Refused before databases_ is called, so nothing is created, and the name goes into the
    // problem text for the caller.
    if (fields.attributes & kPdbResourceDatabase) {
        return failed(request.function, DlpError::not_supported,
                      "a resource database (" + fields.name + ") cannot be kept on this handheld");
    }
    SyncDbHandle handle = 0;
    if (SyncResult r = databases_.create(fields.name, fields.creator, fields.type,
                                         fields.attributes, fields.version, handle)) {
        return failed(request.function, r);
    }
    // The answer is a handle, as for OpenDB, so the desktop can go on to write records without
    // opening the new database first.
    return ok(request.function, DlpDbHandle{handle});
}

DlpResponse HandheldResponder::close_db(const DlpRequest& request) {
    TALVO_PARSE(DlpCloseDbRequest, fields);
    if (!fields.all) {
        if (SyncResult r = databases_.close(fields.handle)) {
            return failed(request.function, r);
        }
        return ok(request.function);
    }
    // Every one is closed that can be; the first failure is told.
    SyncResult first = SYNCERR_NONE;
    std::string problem;
    for (SyncDbHandle handle : databases_.handles()) {
        // The close stands in the initializer, so it runs for every handle even after a failure;
        // only the recording is limited to the first. If the second and third of three fail, the
        // second is the one told.
        if (SyncResult r = databases_.close(handle); r != SYNCERR_NONE && first == SYNCERR_NONE) {
            first = r;
            // Copied at once, because closing the remaining databases may replace the message.
            problem = databases_.message();
        }
    }
    if (first != SYNCERR_NONE) {
        // Gives the saved text explicitly; the shorter overload would take whatever message
        // databases_ holds by now.
        return failed(request.function, dlp_error_for(first), problem);
    }
    return ok(request.function);
}

DlpResponse HandheldResponder::delete_db(const DlpRequest& request) {
    TALVO_PARSE(DlpDeleteDbRequest, fields);
    if (fields.card != 0) {
        return failed(request.function, DlpError::not_found);
    }
    if (SyncResult r = databases_.remove(fields.name)) {
        return failed(request.function, r);
    }
    return ok(request.function);
}

// Counts private records too, whether or not this opening shows them, so the number bounds the
// record indexes and not the records that can be read.
DlpResponse HandheldResponder::read_open_db_info(const DlpRequest& request) {
    TALVO_PARSE(DlpReadOpenDbInfoRequest, fields);
    TALVO_OPEN(fields.handle, false, open);
    return ok(request.function,
              DlpOpenDbInfo{static_cast<std::uint16_t>(open->db.records.size())});
}

// Finds the record by id or by index. Either way it has to pass check_visible before
// record_answer, which would otherwise hand out a record this opening must not show.
DlpResponse HandheldResponder::read_record(const DlpRequest& request) {
    TALVO_PARSE(DlpReadRecordRequest, fields);
    TALVO_OPEN(fields.handle, false, open);
    std::size_t index = fields.index;
    if (fields.by_id && !HandheldDatabases::find_record(*open, fields.id, index)) {
        return failed(request.function, DlpError::not_found);
    }
    if (SyncResult r = HandheldDatabases::check_visible(*open, index)) {
        return failed(request.function, r);
    }
    return ok(request.function, record_answer(*open, index, fields.offset, fields.max_length));
}

// Takes no index from the desktop: the place is kept in the open database, so repeated requests
// move through it until next_modified reports a failure. The whole record is sent, as offset 0 and
// read to end ask for.
DlpResponse HandheldResponder::read_next_modified(const DlpRequest& request) {
    TALVO_PARSE(DlpReadNextModifiedRecRequest, fields);
    TALVO_OPEN(fields.handle, false, open);
    std::size_t index = 0;
    if (SyncResult r = HandheldDatabases::next_modified(*open, index)) {
        return failed(request.function, r);
    }
    return ok(request.function, record_answer(*open, index, 0, kDlpReadToEnd));
}

DlpResponse HandheldResponder::write_record(const DlpRequest& request) {
    TALVO_PARSE(DlpWriteRecordRequest, fields);
    TALVO_OPEN(fields.handle, true, open);
    std::size_t index = 0;
    std::uint32_t id = 0;
    if (SyncResult r = HandheldDatabases::write_record(*open, fields.id, fields.attributes,
                                                       fields.category, fields.data, index, id)) {
        return failed(request.function, r);
    }
    // Answers with the id that write_record put into id and not the one in the request, so that a
    // desktop learns the id under which the record is kept.
    return ok(request.function, DlpWrittenRecord{id});
}

DlpResponse HandheldResponder::delete_record(const DlpRequest& request) {
    TALVO_PARSE(DlpDeleteRecordRequest, fields);
    TALVO_OPEN(fields.handle, true, open);
    // Deleting all leaves the id in the request unused.
    if (fields.all) {
        HandheldDatabases::purge_all(*open);
        return ok(request.function);
    }
    if (SyncResult r = HandheldDatabases::purge_record(*open, fields.id)) {
        return failed(request.function, r);
    }
    return ok(request.function);
}

DlpResponse HandheldResponder::reset_sync_flags(const DlpRequest& request) {
    TALVO_PARSE(DlpResetSyncFlagsRequest, fields);
    // Asks for the database for writing, since clearing the flags changes its records; a database
    // opened only for reading is refused by the macro.
    TALVO_OPEN(fields.handle, true, open);
    HandheldDatabases::reset_sync_flags(*open);
    return ok(request.function);
}

DlpResponse HandheldResponder::clean_up_database(const DlpRequest& request) {
    TALVO_PARSE(DlpCleanUpDatabaseRequest, fields);
    TALVO_OPEN(fields.handle, true, open);
    HandheldDatabases::purge_deleted(*open);
    return ok(request.function);
}

DlpResponse HandheldResponder::reset_record_index(const DlpRequest& request) {
    TALVO_PARSE(DlpResetRecordIndexRequest, fields);
    TALVO_OPEN(fields.handle, false, open);
    // Sends read_next_modified back to the first record. This is a place in the open database and
    // not part of its contents, so opening for reading is enough and changed is left alone.
    open->next_modified = 0;
    return ok(request.function);
}

DlpResponse HandheldResponder::read_record_id_list(const DlpRequest& request) {
    TALVO_PARSE(DlpReadRecordIdListRequest, fields);
    TALVO_OPEN(fields.handle, false, open);
    const std::vector<PalmRecord>& records = open->db.records;
    // start is a place among all records, private ones included. A start past the end, or an empty
    // database, is answered as not found rather than with an empty list.
    if (fields.start >= records.size()) {
        return failed(request.function, DlpError::not_found);
    }
    // A count of 0xffff asks for as many as one answer can hold. So 100 stays 100, while both
    // 20000 and 0xffff become 8192.
    const std::size_t wanted =
        fields.max_count == 0xffff ? kMaxIdsPerAnswer
                                   : std::min<std::size_t>(fields.max_count, kMaxIdsPerAnswer);
    DlpRecordIdList list;
    // Stops on ids collected and not on records passed, so hidden records do not use up the count.
    // With the second of five records hidden, start 0 and a count of 3 give the ids at places 0, 2
    // and 3.
    for (std::size_t i = fields.start; i < records.size() && list.ids.size() < wanted; ++i) {
        if (!open->hidden(records[i])) {
            list.ids.push_back(records[i].unique_id);
        }
    }
    return ok(request.function, list);
}

DlpResponse HandheldResponder::read_block(const DlpRequest& request, bool sort_block) {
    // The two requests parse into different types, each living only inside its branch, so the
    // values needed afterwards are copied out here.
    std::uint8_t handle = 0;
    std::uint16_t offset = 0, length = 0;
    if (sort_block) {
        TALVO_PARSE(DlpReadSortBlockRequest, fields);
        handle = fields.handle;
        offset = fields.offset;
        length = fields.max_length;
    } else {
        TALVO_PARSE(DlpReadAppBlockRequest, fields);
        handle = fields.handle;
        offset = fields.offset;
        length = fields.max_length;
    }
    TALVO_OPEN(handle, false, open);
    const std::vector<unsigned char>& block = sort_block ? open->db.sort_info : open->db.app_info;
    // An empty block and no block are the same thing here, so both are answered as not found.
    if (block.empty()) {
        return failed(request.function, DlpError::not_found);
    }
    DlpBlock answer;
    // The size of the whole block, not of the part sent, so a desktop can tell how much is left to
    // read. For a block of 1000 bytes, offset 900 and length 200 give 100 bytes of data and size
    // 1000.
    answer.size = static_cast<std::uint16_t>(std::min<std::size_t>(block.size(), 0xffff));
    answer.data = slice(block, offset, length);
    return ok(request.function, answer);
}

// Replaces the whole block; there is no writing of a part. Empty data removes it, after which
// read_block answers not found.
DlpResponse HandheldResponder::write_block(const DlpRequest& request, bool sort_block) {
    std::uint8_t handle = 0;
    std::vector<unsigned char> data;
    if (sort_block) {
        TALVO_PARSE(DlpWriteSortBlockRequest, fields);
        handle = fields.handle;
        data = std::move(fields.data);
    } else {
        TALVO_PARSE(DlpWriteAppBlockRequest, fields);
        handle = fields.handle;
        data = std::move(fields.data);
    }
    TALVO_OPEN(handle, true, open);
    std::vector<unsigned char>& block = sort_block ? open->db.sort_info : open->db.app_info;
    // Writing back the same bytes does not mark the database as changed. The comparison must come
    // first, since the move empties data.
    if (block != data) {
        block = std::move(data);
        open->changed = true;
    }
    return ok(request.function);
}

DlpResponse HandheldResponder::add_sync_log_entry(const DlpRequest& request) {
    TALVO_PARSE(DlpAddSyncLogEntryRequest, fields);
    // Each line of the text is an entry of its own: a desktop may send the log line by line
    // or whole.
    std::size_t start = 0;
    const std::string& text = fields.text;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // Steps over the line end, and past text.size() after the last line, which ends the loop.
        // For a, CR, LF, b the lines are a, then an empty one between CR and LF that is skipped,
        // then b.
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        // Each line reaches the file before log_ and the hook, so those two show only what was
        // really appended. On a failure the earlier lines stay written and the rest of the text is
        // not handled.
        if (Status appended = databases_.directory().append_log(line.c_str(), slText);
            !appended) {
            return failed(request.function,
                          appended.error() == ENOSPC ? DlpError::space : DlpError::system,
                          appended.message());
        }
        log_.push_back(line);
        if (log_hook_) {
            log_hook_(line);
        }
    }
    return ok(request.function);
}

// Marks the session ended whatever the status is, then drops the open databases. A desktop that
// wants its changes kept must close them before this request.
DlpResponse HandheldResponder::end_of_sync(const DlpRequest& request) {
    TALVO_PARSE(DlpEndOfSyncRequest, fields);
    ended_ = true;
    end_status_ = fields.status;
    // What is still open goes as it came: nothing is written of it.
    databases_.drop_all();
    // The successful date moves only when the desktop ended normally and also set the last sync
    // date in this session; otherwise last_sync could be left from an earlier sync.
    if (fields.status == kDlpEndNormal && sync_date_written_) {
        const HandheldDirectory& dir = databases_.directory();
        HandheldUser user;
        Status done = dir.read_user(user);
        if (done) {
            // Copies the date the desktop wrote instead of reading the clock, so both dates agree
            // exactly after a good sync.
            user.successful_sync = user.last_sync;
            done = dir.write_user(user);
        }
        // A failed update is noted for last_problem only. The response below still reports
        // success, so a caller that cares must look at last_problem even here.
        if (!done) {
            problem_ = done.message();
        }
    }
    return ok(request.function);
}

// Finds a database by handle or by name, then fills in only the parts that the options ask for.
DlpResponse HandheldResponder::find_db(const DlpRequest& request) {
    const DlpArgument* by_type = dlp_find_argument(request.arguments, 0x22);
    // Tested before parsing: a request with only this argument is told as not supported instead of
    // as malformed. If the first or second argument is there too, the request goes on to the
    // parser.
    if (by_type != nullptr && dlp_find_argument(request.arguments, kDlpFirstArgument) == nullptr &&
        dlp_find_argument(request.arguments, kDlpSecondArgument) == nullptr) {
        return failed(request.function, DlpError::not_supported);  // the search by type
    }
    TALVO_PARSE(DlpFindDbRequest, fields);
    std::string name = fields.name;
    const OpenDatabase* open = nullptr;
    if (fields.by_handle) {
        OpenDatabase* by_handle = nullptr;
        // Does not use the macro for open databases, because a handle with nothing under it is to
        // be answered as not found in a search.
        if (databases_.get(fields.handle, false, by_handle) != SYNCERR_NONE) {
            return failed(request.function, DlpError::not_found);
        }
        open = by_handle;
        name = open->db.name;
    } else if (fields.card != 0) {
        return failed(request.function, DlpError::not_found);
    } else {
        // May give null, for a database that is not open; its sizes are then read from the file
        // further down.
        open = databases_.find_by_name(name);
    }
    // The database's index is its place in the list.
    std::vector<DatabaseSummary> databases;
    if (SyncResult r = databases_.list(databases)) {
        return failed(request.function, r);
    }
    auto at = std::find_if(databases.begin(), databases.end(),
                           [&](const DatabaseSummary& s) { return s.name == name; });
    // describe is called to learn why the name is missing from the list, so that its own result
    // can be told. If it finds nothing wrong, the mismatch is answered as a system error.
    if (at == databases.end()) {
        DatabaseSummary unlisted;
        if (SyncResult r = databases_.describe(name, unlisted)) {
            return failed(request.function, r);  // not found, or a file that is no database
        }
        return failed(request.function, DlpError::system, databases_.message());
    }
    const DatabaseSummary& s = *at;
    DlpFoundDb found;
    if (fields.options & kDlpFindDbGetAttributes) {
        found.has_info = true;
        // The place in the list plus one, so the first database gets 1 and 0 is never given as an
        // id.
        found.local_id = static_cast<std::uint32_t>(at - databases.begin()) + 1;
        // Only a search by handle tells a handle; one by name gives 0 even when the database is
        // open.
        found.open_ref = open != nullptr && fields.by_handle ? fields.handle : 0;
        found.info.misc_flags = kDlpDbMiscRamBased;
        found.info.attributes = s.attributes;
        found.info.type = s.type;
        found.info.creator = s.creator;
        found.info.version = s.version;
        found.info.modification_number = s.modification_number;
        found.info.created = dlp_time_of(s.creation_date);
        found.info.modified = dlp_time_of(s.modification_date);
        found.info.backed_up = dlp_time_of(s.backup_date);
        found.info.index = static_cast<std::uint16_t>(at - databases.begin());
        found.info.name = s.name;
    }
    if (fields.options & (kDlpFindDbGetSize | kDlpFindDbGetMaxRecordSize)) {
        found.has_sizes = true;
        PalmDatabase read;
        // An open database is measured in memory, so changes not yet written back count. A closed
        // one is loaded into read, which is declared outside the branch because db points to it
        // until the sizes are done.
        const PalmDatabase* db = open != nullptr ? &open->db : nullptr;
        if (db == nullptr) {
            if (Status r = read_palm_database(databases_.directory().database_path(name), read);
                !r) {
                return failed(request.function, DlpError::system, r.message());
            }
            db = &read;
        }
        if (fields.options & kDlpFindDbGetSize) {
            found.record_count = static_cast<std::uint32_t>(db->records.size());
            std::uint32_t data = 0;
            for (const PalmRecord& record : db->records) {
                // Adds up the record contents alone, without headers or record entries; the total
                // below covers those.
                data += static_cast<std::uint32_t>(record.data.size());
            }
            found.data_bytes = data;
            std::vector<unsigned char> image;
            // The total is found by building the whole file image in memory and taking its length.
            // It is 0 when the database cannot be serialized.
            found.total_bytes = serialize_palm_database(*db, image)
                                    ? static_cast<std::uint32_t>(image.size())
                                    : 0;
            // The block sizes, like the largest record size below, are filled in only for a search
            // by handle; by name they keep their defaults.
            if (fields.by_handle) {
                found.app_block_size = static_cast<std::uint32_t>(db->app_info.size());
                found.sort_block_size = static_cast<std::uint32_t>(db->sort_info.size());
            }
        }
        if ((fields.options & kDlpFindDbGetMaxRecordSize) && fields.by_handle) {
            for (const PalmRecord& record : db->records) {
                found.max_record_size =
                    std::max(found.max_record_size, static_cast<std::uint32_t>(record.data.size()));
            }
        }
    }
    return ok(request.function, found);
}

DlpResponse HandheldResponder::get_sys_date_time(const DlpRequest& request) {
    TALVO_PARSE(DlpGetSysDateTimeRequest, fields);
    // Reads the clock at the moment of the answer, so each request gets a fresh time.
    return ok(request.function, DlpSysDateTime{dlp_time(handheld_time_now())});
}

DlpResponse HandheldResponder::set_sys_date_time(const DlpRequest& request) {
    // The handheld's clock is this machine's: the time is taken and left as it is.
    TALVO_PARSE(DlpSetSysDateTimeRequest, fields);
    return ok(request.function);
}

#undef TALVO_PARSE
#undef TALVO_OPEN

}  // namespace talvo
