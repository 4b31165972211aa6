// The exported C functions of libtalvosync.so: each one hands its call to the one
// process-wide AttachedHandheld, as the real Sync Manager serves the one HotSync in progress.
// exports.map exports these and keeps every other symbol local.
#include <cstdlib>

#include "handheld/attached_handheld.h"
#include "handheld/sync_faults.h"
#include "handheld/sync_manager.h"

namespace {

talvo::AttachedHandheld& handheld() {
    static talvo::AttachedHandheld instance;
    return instance;
}

}  // namespace

extern "C" {

SyncResult SyncRegisterConduit(std::int32_t* conduit_handle) {
    return handheld().register_conduit(conduit_handle);
}

SyncResult SyncUnregisterConduit(std::int32_t conduit_handle) {
    return handheld().unregister_conduit(conduit_handle);
}

SyncResult SyncOpenDatabase(const char* name, std::int32_t card, SyncDbHandle* db,
                            std::uint8_t mode) {
    return handheld().open_database(name, card, db, mode);
}

SyncResult SyncFindDbByName(const char* name, std::int32_t card, SyncDbInfo* info) {
    return handheld().find_db_by_name(name, card, info);
}

SyncResult SyncCreateDB(SyncCreateInfo* info) {
    return handheld().create_db(info);
}

SyncResult SyncPurgeAllRecs(SyncDbHandle db) {
    return handheld().purge_all_records(db);
}

SyncResult SyncGetDBRecordCount(SyncDbHandle db, std::uint16_t* count) {
    return handheld().get_record_count(db, count);
}

SyncResult SyncReadRecordByIndex(SyncRecordInfo* record) {
    return handheld().read_record_by_index(record);
}

SyncResult SyncReadNextModifiedRec(SyncRecordInfo* record) {
    return handheld().read_next_modified(record);
}

SyncResult SyncResetSyncFlags(SyncDbHandle db) {
    return handheld().reset_sync_flags(db);
}

SyncResult SyncWriteRec(SyncRecordInfo* record) {
    return handheld().write_record(record);
}

SyncResult SyncDBClose(SyncDbHandle db) {
    return handheld().close_database(db);
}

SyncResult SyncReadSingleCardInfo(std::int32_t card, SyncCardInfo* info) {
    return handheld().read_card_info(card, info);
}

SyncResult SyncYieldCycles(std::uint16_t max_milliseconds) {
    return handheld().yield_cycles(max_milliseconds);
}

SyncResult HotSyncLogAddEntry(const char* text, std::int32_t activity, std::int32_t flags) {
    return handheld().add_log_entry(text, activity, flags);
}

SyncResult TalvoSyncAttach(const char* directory) {
    talvo::SyncFaults faults;
    if (directory == nullptr) {
        handheld().detach();
        return SYNCERR_BAD_ARG;
    }
    if (talvo::Status parsed = talvo::parse_sync_faults(std::getenv("TALVO_SYNC_FAIL_AFTER"),
                                                        std::getenv("TALVO_SYNC_FAIL_AT"), faults);
        !parsed) {
        handheld().detach();
        handheld().set_last_error(parsed.message());
        return SYNCERR_BAD_ARG;
    }
    return handheld().attach(directory, faults);
}

void TalvoSyncDetach(void) {
    handheld().detach();
}

void TalvoSyncSetProgress(TalvoSyncProgress hook, void* context) {
    handheld().set_progress(hook, context);
}

int TalvoSyncConnectionLost(void) {
    return handheld().connection_lost() ? 1 : 0;
}

const char* TalvoSyncLastError(void) {
    return handheld().last_error().c_str();
}

}  // extern "C"
