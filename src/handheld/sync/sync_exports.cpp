// The exported C functions of libtalvosync.so: each one hands its call to the one
// process-wide SyncSession, as the real Sync Manager serves the one HotSync in progress.
// exports.map exports these and keeps every other symbol local.
#include <cstdlib>

#include "handheld/sync_faults.h"
#include "handheld/sync_manager.h"
#include "handheld/sync_session.h"

namespace {

talvo::SyncSession& session() {
    static talvo::SyncSession instance;
    return instance;
}

}  // namespace

extern "C" {

SyncResult SyncRegisterConduit(std::int32_t* conduit_handle) {
    return session().register_conduit(conduit_handle);
}

SyncResult SyncUnregisterConduit(std::int32_t conduit_handle) {
    return session().unregister_conduit(conduit_handle);
}

SyncResult SyncOpenDatabase(const char* name, std::int32_t card, SyncDbHandle* db,
                            std::uint8_t mode) {
    return session().open_database(name, card, db, mode);
}

SyncResult SyncFindDbByName(const char* name, std::int32_t card, SyncDbInfo* info) {
    return session().find_db_by_name(name, card, info);
}

SyncResult SyncCreateDB(SyncCreateInfo* info) {
    return session().create_db(info);
}

SyncResult SyncPurgeAllRecs(SyncDbHandle db) {
    return session().purge_all_records(db);
}

SyncResult SyncGetDBRecordCount(SyncDbHandle db, std::uint16_t* count) {
    return session().get_record_count(db, count);
}

SyncResult SyncReadRecordByIndex(SyncRecordInfo* record) {
    return session().read_record_by_index(record);
}

SyncResult SyncReadNextModifiedRec(SyncRecordInfo* record) {
    return session().read_next_modified(record);
}

SyncResult SyncResetSyncFlags(SyncDbHandle db) {
    return session().reset_sync_flags(db);
}

SyncResult SyncWriteRec(SyncRecordInfo* record) {
    return session().write_record(record);
}

SyncResult SyncDBClose(SyncDbHandle db) {
    return session().close_database(db);
}

SyncResult SyncReadSingleCardInfo(std::int32_t card, SyncCardInfo* info) {
    return session().read_card_info(card, info);
}

SyncResult SyncYieldCycles(std::uint16_t max_milliseconds) {
    return session().yield_cycles(max_milliseconds);
}

SyncResult HotSyncLogAddEntry(const char* text, std::int32_t activity, std::int32_t flags) {
    return session().add_log_entry(text, activity, flags);
}

SyncResult TalvoSyncAttach(const char* directory) {
    talvo::SyncFaults faults;
    std::string error;
    if (directory == nullptr) {
        return SYNCERR_BAD_ARG;
    }
    if (!talvo::parse_sync_faults(std::getenv("TALVO_SYNC_FAIL_AFTER"),
                                  std::getenv("TALVO_SYNC_FAIL_AT"), faults, error)) {
        session().detach();
        session().set_last_error(error);
        return SYNCERR_BAD_ARG;
    }
    return session().attach(directory, faults);
}

void TalvoSyncDetach(void) {
    session().detach();
}

void TalvoSyncSetProgress(TalvoSyncProgress hook, void* context) {
    session().set_progress(hook, context);
}

int TalvoSyncConnectionLost(void) {
    return session().connection_lost() ? 1 : 0;
}

const char* TalvoSyncLastError(void) {
    return session().last_error().c_str();
}

}  // extern "C"
