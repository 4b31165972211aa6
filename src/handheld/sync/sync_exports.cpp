// The exported C functions of libtalvosync.so: each one hands its call to the one
// process-wide attachment, a handheld folder or a handheld on a link, as the real Sync Manager
// serves the one HotSync in progress. exports.map exports these and keeps every other symbol
// local.
#include <cstdlib>

#include "handheld/attached_handheld.h"
#include "handheld/linked_handheld.h"
#include "handheld/sync_faults.h"
#include "handheld/sync_manager.h"

namespace {

// The object is built on the first call and stays for the rest of the process, so each exported
// function reaches the same state without relying on the order in which static objects are
// initialized.
talvo::AttachedHandheld& folder() {
    static talvo::AttachedHandheld instance;
    return instance;
}

talvo::LinkedHandheld& linked() {
    static talvo::LinkedHandheld instance;
    return instance;
}

// The attachment the calls go to: the link while one is attached, else the folder (attached
// or not, it answers SYNCERR_COMM_NOT_INIT when there is none).
template <typename Call>
auto handheld_call(Call call) {
    // The question is asked anew on each call, so attaching or detaching a link redirects the very
    // next call. The generic lambda is compiled for both classes: each must offer the method under
    // the same name, and both branches must yield the same type, because the auto return type is
    // deduced from the two together.
    if (linked().attached()) {
        return call(linked());
    }
    return call(folder());
}

}  // namespace

extern "C" {

SyncResult SyncRegisterConduit(std::int32_t* conduit_handle) {
    // Capturing by reference is enough here and in the functions below, since the lambda runs
    // before the exported function returns.
    return handheld_call([&](auto& h) { return h.register_conduit(conduit_handle); });
}

SyncResult SyncUnregisterConduit(std::int32_t conduit_handle) {
    return handheld_call([&](auto& h) { return h.unregister_conduit(conduit_handle); });
}

SyncResult SyncOpenDatabase(const char* name, std::int32_t card, SyncDbHandle* db,
                            std::uint8_t mode) {
    return handheld_call([&](auto& h) { return h.open_database(name, card, db, mode); });
}

SyncResult SyncFindDbByName(const char* name, std::int32_t card, SyncDbInfo* info) {
    return handheld_call([&](auto& h) { return h.find_db_by_name(name, card, info); });
}

SyncResult SyncCreateDB(SyncCreateInfo* info) {
    return handheld_call([&](auto& h) { return h.create_db(info); });
}

SyncResult SyncPurgeAllRecs(SyncDbHandle db) {
    return handheld_call([&](auto& h) { return h.purge_all_records(db); });
}

SyncResult SyncGetDBRecordCount(SyncDbHandle db, std::uint16_t* count) {
    return handheld_call([&](auto& h) { return h.get_record_count(db, count); });
}

SyncResult SyncReadRecordByIndex(SyncRecordInfo* record) {
    return handheld_call([&](auto& h) { return h.read_record_by_index(record); });
}

SyncResult SyncReadNextModifiedRec(SyncRecordInfo* record) {
    return handheld_call([&](auto& h) { return h.read_next_modified(record); });
}

SyncResult SyncResetSyncFlags(SyncDbHandle db) {
    return handheld_call([&](auto& h) { return h.reset_sync_flags(db); });
}

SyncResult SyncWriteRec(SyncRecordInfo* record) {
    return handheld_call([&](auto& h) { return h.write_record(record); });
}

SyncResult SyncDBClose(SyncDbHandle db) {
    return handheld_call([&](auto& h) { return h.close_database(db); });
}

SyncResult SyncReadSingleCardInfo(std::int32_t card, SyncCardInfo* info) {
    return handheld_call([&](auto& h) { return h.read_card_info(card, info); });
}

SyncResult SyncYieldCycles(std::uint16_t max_milliseconds) {
    return handheld_call([&](auto& h) { return h.yield_cycles(max_milliseconds); });
}

SyncResult HotSyncLogAddEntry(const char* text, std::int32_t activity, std::int32_t flags) {
    return handheld_call([&](auto& h) { return h.add_log_entry(text, activity, flags); });
}

SyncResult TalvoSyncAttach(const char* directory) {
    // The link goes first, even for a null directory. While it stayed attached, handheld_call
    // would keep choosing it, and neither the folder attached below nor an error stored there
    // would be reached.
    linked().detach();
    talvo::SyncFaults faults;
    if (directory == nullptr) {
        folder().detach();
        return SYNCERR_BAD_ARG;
    }
    // The environment is read at each attach, so a changed switch takes effect at the next one.
    // getenv gives null for an unset variable, which the parser takes as no fault.
    if (talvo::Status parsed = talvo::parse_sync_faults(std::getenv("TALVO_SYNC_FAIL_AFTER"),
                                                        std::getenv("TALVO_SYNC_FAIL_AT"), faults);
        !parsed) {
        // Detaching comes before storing the message, so nothing that detach does can replace the
        // text the caller will ask for.
        folder().detach();
        folder().set_last_error(parsed.message());
        return SYNCERR_BAD_ARG;
    }
    return folder().attach(directory, faults);
}

SyncResult TalvoSyncAttachLink(int fd, std::int32_t transport, const char* name,
                               std::int32_t timeout_ms, std::uint32_t highest_speed) {
    // Ownership is taken before the first check, so the early returns below give up the descriptor
    // too and the caller must not close it after a refusal.
    talvo::UniqueFd connection(fd);
    // Both attachments end before the arguments are checked, so a refused call leaves nothing
    // attached, and calls then go to the folder, where the messages below are stored.
    folder().detach();
    linked().detach();
    talvo::LinkTransport kind = talvo::LinkTransport::netsync;
    switch (transport) {
        case TALVO_LINK_NETSYNC:
            kind = talvo::LinkTransport::netsync;
            break;
        case TALVO_LINK_SERIAL:
            kind = talvo::LinkTransport::serial;
            break;
        case TALVO_LINK_SERIAL_SOCKET:
            kind = talvo::LinkTransport::serial_socket;
            break;
        default:
            folder().set_last_error("unknown link transport " + std::to_string(transport));
            return SYNCERR_BAD_ARG;
    }
    // Descriptor 0 is accepted, as it is a valid one. A wait of zero or less is refused before the
    // link is touched.
    if (fd < 0 || timeout_ms <= 0) {
        folder().set_last_error("no connection, or no time to wait for the handheld");
        return SYNCERR_BAD_ARG;
    }
    talvo::LinkOptions options;
    options.timeout_ms = timeout_ms;
    options.highest_speed = highest_speed;
    // The move hands the descriptor to the link, so connection must not be used after this line. A
    // null name is replaced by a general phrase, since building a string from null is undefined.
    SyncResult attached = linked().attach(std::move(connection), kind,
                                          name != nullptr ? name : "the handheld", options);
    if (attached != SYNCERR_NONE) {
        // The link's failure is told through the folder's slot, which answers while no link is
        // attached.
        folder().set_last_error(linked().last_error());
    }
    return attached;
}

const char* TalvoSyncUserName(void) {
    // Without a link the result is an empty string, not null, so a C caller can print or compare
    // it unchecked.
    return linked().attached() ? linked().user_name().c_str() : "";
}

SyncResult TalvoSyncEndSync(int complete) {
    // With no link there is nothing to end, which counts as success, so a caller can end a folder
    // sync the same way. Any nonzero complete, not just 1, reports success to the link.
    if (!linked().attached()) {
        return SYNCERR_NONE;
    }
    return linked().end_sync(complete != 0);
}

const char* TalvoSyncLogEntries(void) {
    return linked().attached() ? linked().log_entries().c_str() : "";
}

void TalvoSyncDetach(void) {
    // The caller need not know which kind is attached: both are told to detach.
    linked().detach();
    folder().detach();
}

void TalvoSyncSetProgress(TalvoSyncProgress hook, void* context) {
    // Both objects get the hook. Going through handheld_call would give it to just one, and a hook
    // set before a link is attached would reach the folder alone.
    folder().set_progress(hook, context);
    linked().set_progress(hook, context);
}

int TalvoSyncConnectionLost(void) {
    return handheld_call([&](auto& h) { return h.connection_lost(); }) ? 1 : 0;
}

const char* TalvoSyncLastError(void) {
    // c_str() is taken inside the lambda because handheld_call returns by value. Returning the
    // string itself would copy it, and a pointer into that temporary would dangle as soon as this
    // function returned.
    return handheld_call([&](auto& h) { return h.last_error().c_str(); });
}

}  // extern "C"
