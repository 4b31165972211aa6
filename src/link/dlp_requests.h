// Typed DLP requests and responses: the fields of each request a conduit or a handheld uses,
// and the fields of its response. dlp_request() makes the request a desktop sends and
// dlp_parse() reads it back on the handheld; dlp_response_arguments() makes a handheld's
// response arguments and dlp_parse() reads them on the desktop. A parse checks every field
// against the bytes present and fails (EPROTO) with the function and what was short.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/dlp_codec.h"
#include "link/dlp_protocol.h"
#include "platform/status.h"

namespace talvo {

// A date and time as DLP carries it (8 bytes: year, month, day, hour, minute, second, pad);
// year 0 means never.
struct DlpDateTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DlpDateTime&) const = default;
};

// ---- Requests ----

struct DlpReadSysInfoRequest {
    static constexpr DlpFunction function = DlpFunction::read_sys_info;
    std::uint16_t host_major = kDlpHostVersionMajor, host_minor = kDlpHostVersionMinor;
    bool operator==(const DlpReadSysInfoRequest&) const = default;
};
struct DlpReadUserInfoRequest {
    static constexpr DlpFunction function = DlpFunction::read_user_info;
    bool operator==(const DlpReadUserInfoRequest&) const = default;
};
struct DlpWriteUserInfoRequest {
    static constexpr DlpFunction function = DlpFunction::write_user_info;
    std::uint32_t user_id = 0, viewer_id = 0, last_sync_pc = 0;
    DlpDateTime last_sync;
    std::uint8_t modify = 0;  // kDlpUserModify* of the fields to set
    std::string user_name;
    bool operator==(const DlpWriteUserInfoRequest&) const = default;
};
struct DlpReadStorageInfoRequest {
    static constexpr DlpFunction function = DlpFunction::read_storage_info;
    std::uint8_t card = 0;
    bool operator==(const DlpReadStorageInfoRequest&) const = default;
};
struct DlpReadDbListRequest {
    static constexpr DlpFunction function = DlpFunction::read_db_list;
    std::uint8_t flags = kDlpDbListRam;
    std::uint8_t card = 0;
    std::uint16_t start = 0;
    bool operator==(const DlpReadDbListRequest&) const = default;
};
struct DlpOpenDbRequest {
    static constexpr DlpFunction function = DlpFunction::open_db;
    std::uint8_t card = 0;
    std::uint8_t mode = kDlpOpenRead;
    std::string name;
    bool operator==(const DlpOpenDbRequest&) const = default;
};
struct DlpCreateDbRequest {
    static constexpr DlpFunction function = DlpFunction::create_db;
    std::uint32_t creator = 0, type = 0;
    std::uint8_t card = 0;
    std::uint16_t attributes = 0, version = 0;
    std::string name;
    bool operator==(const DlpCreateDbRequest&) const = default;
};
// Closes one database, or every open one when all is set.
struct DlpCloseDbRequest {
    static constexpr DlpFunction function = DlpFunction::close_db;
    std::uint8_t handle = 0;
    bool all = false;
    bool operator==(const DlpCloseDbRequest&) const = default;
};
struct DlpDeleteDbRequest {
    static constexpr DlpFunction function = DlpFunction::delete_db;
    std::uint8_t card = 0;
    std::string name;
    bool operator==(const DlpDeleteDbRequest&) const = default;
};
struct DlpReadOpenDbInfoRequest {
    static constexpr DlpFunction function = DlpFunction::read_open_db_info;
    std::uint8_t handle = 0;
    bool operator==(const DlpReadOpenDbInfoRequest&) const = default;
};
// Reads a record by its id (by_id) or by its index.
struct DlpReadRecordRequest {
    static constexpr DlpFunction function = DlpFunction::read_record;
    std::uint8_t handle = 0;
    bool by_id = false;
    std::uint32_t id = 0;
    std::uint16_t index = 0;
    std::uint16_t offset = 0;
    std::uint16_t max_length = kDlpReadToEnd;
    bool operator==(const DlpReadRecordRequest&) const = default;
};
struct DlpReadNextModifiedRecRequest {
    static constexpr DlpFunction function = DlpFunction::read_next_modified_rec;
    std::uint8_t handle = 0;
    bool operator==(const DlpReadNextModifiedRecRequest&) const = default;
};
// Writes a record; id 0 asks the handheld for a new one.
struct DlpWriteRecordRequest {
    static constexpr DlpFunction function = DlpFunction::write_record;
    std::uint8_t handle = 0;
    std::uint32_t id = 0;
    std::uint8_t attributes = 0;
    std::uint8_t category = 0;
    std::vector<unsigned char> data;
    bool operator==(const DlpWriteRecordRequest&) const = default;
};
// Purges a record by id, or every record when all is set.
struct DlpDeleteRecordRequest {
    static constexpr DlpFunction function = DlpFunction::delete_record;
    std::uint8_t handle = 0;
    bool all = false;
    std::uint32_t id = 0;
    bool operator==(const DlpDeleteRecordRequest&) const = default;
};
struct DlpResetSyncFlagsRequest {
    static constexpr DlpFunction function = DlpFunction::reset_sync_flags;
    std::uint8_t handle = 0;
    bool operator==(const DlpResetSyncFlagsRequest&) const = default;
};
struct DlpAddSyncLogEntryRequest {
    static constexpr DlpFunction function = DlpFunction::add_sync_log_entry;
    std::string text;
    bool operator==(const DlpAddSyncLogEntryRequest&) const = default;
};
struct DlpOpenConduitRequest {
    static constexpr DlpFunction function = DlpFunction::open_conduit;
    bool operator==(const DlpOpenConduitRequest&) const = default;
};
struct DlpEndOfSyncRequest {
    static constexpr DlpFunction function = DlpFunction::end_of_sync;
    std::uint16_t status = kDlpEndNormal;
    bool operator==(const DlpEndOfSyncRequest&) const = default;
};
struct DlpReadRecordIdListRequest {
    static constexpr DlpFunction function = DlpFunction::read_record_id_list;
    std::uint8_t handle = 0;
    std::uint8_t flags = 0;  // 0x80: sorted by the handheld's application first
    std::uint16_t start = 0;
    std::uint16_t max_count = 0;
    bool operator==(const DlpReadRecordIdListRequest&) const = default;
};
struct DlpReadAppBlockRequest {
    static constexpr DlpFunction function = DlpFunction::read_app_block;
    std::uint8_t handle = 0;
    std::uint16_t offset = 0;
    std::uint16_t max_length = kDlpReadToEnd;
    bool operator==(const DlpReadAppBlockRequest&) const = default;
};
struct DlpReadSortBlockRequest {
    static constexpr DlpFunction function = DlpFunction::read_sort_block;
    std::uint8_t handle = 0;
    std::uint16_t offset = 0;
    std::uint16_t max_length = kDlpReadToEnd;
    bool operator==(const DlpReadSortBlockRequest&) const = default;
};
// Replaces a database's application-info block; empty data removes it.
struct DlpWriteAppBlockRequest {
    static constexpr DlpFunction function = DlpFunction::write_app_block;
    std::uint8_t handle = 0;
    std::vector<unsigned char> data;
    bool operator==(const DlpWriteAppBlockRequest&) const = default;
};
// Replaces a database's sort block; empty data removes it.
struct DlpWriteSortBlockRequest {
    static constexpr DlpFunction function = DlpFunction::write_sort_block;
    std::uint8_t handle = 0;
    std::vector<unsigned char> data;
    bool operator==(const DlpWriteSortBlockRequest&) const = default;
};
// Purges the records marked deleted (or archived).
struct DlpCleanUpDatabaseRequest {
    static constexpr DlpFunction function = DlpFunction::clean_up_database;
    std::uint8_t handle = 0;
    bool operator==(const DlpCleanUpDatabaseRequest&) const = default;
};
// Sends ReadNextModifiedRec back to the first record.
struct DlpResetRecordIndexRequest {
    static constexpr DlpFunction function = DlpFunction::reset_record_index;
    std::uint8_t handle = 0;
    bool operator==(const DlpResetRecordIndexRequest&) const = default;
};
// Finds a database by its name on a card, or by the handle it is open under (DLP 1.2);
// options say what to return (kDlpFindDb*).
struct DlpFindDbRequest {
    static constexpr DlpFunction function = DlpFunction::find_db;
    std::uint8_t options = kDlpFindDbGetAttributes;
    bool by_handle = false;
    std::uint8_t card = 0;
    std::string name;        // by name
    std::uint8_t handle = 0;  // by handle
    bool operator==(const DlpFindDbRequest&) const = default;
};
struct DlpGetSysDateTimeRequest {
    static constexpr DlpFunction function = DlpFunction::get_sys_date_time;
    bool operator==(const DlpGetSysDateTimeRequest&) const = default;
};
struct DlpSetSysDateTimeRequest {
    static constexpr DlpFunction function = DlpFunction::set_sys_date_time;
    DlpDateTime time;
    bool operator==(const DlpSetSysDateTimeRequest&) const = default;
};

// ---- Responses ----

struct DlpSysInfo {
    std::uint32_t rom_version = 0, locale = 0;
    std::vector<unsigned char> product_id;
    // From the second argument, which handhelds before DLP 1.2 leave out.
    bool has_versions = false;
    std::uint16_t dlp_major = 0, dlp_minor = 0, compat_major = 0, compat_minor = 0;
    std::uint32_t max_record_size = 0;
    bool operator==(const DlpSysInfo&) const = default;
};
struct DlpUserInfo {
    std::uint32_t user_id = 0, viewer_id = 0, last_sync_pc = 0;
    DlpDateTime successful_sync, last_sync;
    std::string user_name;
    std::vector<unsigned char> password;  // as the handheld keeps it
    bool operator==(const DlpUserInfo&) const = default;
};
struct DlpCardInfo {
    std::uint8_t card = 0;
    std::uint16_t version = 0;
    DlpDateTime created;
    std::uint32_t rom_size = 0, ram_size = 0, free_ram = 0;
    std::string name, manufacturer;
    bool operator==(const DlpCardInfo&) const = default;
};
struct DlpStorageInfo {
    std::uint8_t last_card = 0;
    bool more = false;
    std::vector<DlpCardInfo> cards;
    bool has_db_counts = false;  // the second argument (DLP 1.1 and later)
    std::uint16_t rom_db_count = 0, ram_db_count = 0;
    bool operator==(const DlpStorageInfo&) const = default;
};
struct DlpDbInfo {
    std::uint8_t misc_flags = 0;
    std::uint16_t attributes = 0;
    std::uint32_t type = 0, creator = 0;
    std::uint16_t version = 0;
    std::uint32_t modification_number = 0;
    DlpDateTime created, modified, backed_up;
    std::uint16_t index = 0;
    std::string name;
    bool operator==(const DlpDbInfo&) const = default;
};
struct DlpDbList {
    std::uint16_t last_index = 0;
    std::uint8_t flags = 0;  // kDlpDbListMore when more follow
    std::vector<DlpDbInfo> databases;
    bool operator==(const DlpDbList&) const = default;
};
// The handle of a database OpenDB or CreateDB opened.
struct DlpDbHandle {
    std::uint8_t handle = 0;
    bool operator==(const DlpDbHandle&) const = default;
};
struct DlpOpenDbInfo {
    std::uint16_t record_count = 0;
    bool operator==(const DlpOpenDbInfo&) const = default;
};
// A record as ReadRecord and ReadNextModifiedRec return it.
struct DlpRecord {
    std::uint32_t id = 0;
    std::uint16_t index = 0;
    std::uint8_t attributes = 0;
    std::uint8_t category = 0;
    std::vector<unsigned char> data;
    bool operator==(const DlpRecord&) const = default;
};
// The id WriteRecord gave the record.
struct DlpWrittenRecord {
    std::uint32_t id = 0;
    bool operator==(const DlpWrittenRecord&) const = default;
};
struct DlpRecordIdList {
    std::vector<std::uint32_t> ids;
    bool operator==(const DlpRecordIdList&) const = default;
};
// What FindDB found: the database's information (with kDlpFindDbGetAttributes) and its
// sizes (with kDlpFindDbGetSize or kDlpFindDbGetMaxRecordSize).
struct DlpFoundDb {
    bool has_info = false;
    std::uint8_t card = 0;
    std::uint32_t local_id = 0, open_ref = 0;
    DlpDbInfo info;
    bool has_sizes = false;
    std::uint32_t record_count = 0, total_bytes = 0, data_bytes = 0;
    std::uint32_t app_block_size = 0, sort_block_size = 0, max_record_size = 0;
    bool operator==(const DlpFoundDb&) const = default;
};
// The handheld's clock, as GetSysDateTime returns it.
struct DlpSysDateTime {
    DlpDateTime time;
    bool operator==(const DlpSysDateTime&) const = default;
};
// An application-info or sort block: its whole size and the bytes returned.
struct DlpBlock {
    std::uint16_t size = 0;
    std::vector<unsigned char> data;
    bool operator==(const DlpBlock&) const = default;
};

#define TALVO_DLP_REQUEST(T)                 \
    DlpRequest dlp_request(const T& fields); \
    Status dlp_parse(const DlpRequest& request, T& out);
TALVO_DLP_REQUEST(DlpReadSysInfoRequest)
TALVO_DLP_REQUEST(DlpReadUserInfoRequest)
TALVO_DLP_REQUEST(DlpWriteUserInfoRequest)
TALVO_DLP_REQUEST(DlpReadStorageInfoRequest)
TALVO_DLP_REQUEST(DlpReadDbListRequest)
TALVO_DLP_REQUEST(DlpOpenDbRequest)
TALVO_DLP_REQUEST(DlpCreateDbRequest)
TALVO_DLP_REQUEST(DlpCloseDbRequest)
TALVO_DLP_REQUEST(DlpDeleteDbRequest)
TALVO_DLP_REQUEST(DlpReadOpenDbInfoRequest)
TALVO_DLP_REQUEST(DlpReadRecordRequest)
TALVO_DLP_REQUEST(DlpReadNextModifiedRecRequest)
TALVO_DLP_REQUEST(DlpWriteRecordRequest)
TALVO_DLP_REQUEST(DlpDeleteRecordRequest)
TALVO_DLP_REQUEST(DlpResetSyncFlagsRequest)
TALVO_DLP_REQUEST(DlpAddSyncLogEntryRequest)
TALVO_DLP_REQUEST(DlpOpenConduitRequest)
TALVO_DLP_REQUEST(DlpEndOfSyncRequest)
TALVO_DLP_REQUEST(DlpReadRecordIdListRequest)
TALVO_DLP_REQUEST(DlpReadAppBlockRequest)
TALVO_DLP_REQUEST(DlpReadSortBlockRequest)
TALVO_DLP_REQUEST(DlpWriteAppBlockRequest)
TALVO_DLP_REQUEST(DlpWriteSortBlockRequest)
TALVO_DLP_REQUEST(DlpCleanUpDatabaseRequest)
TALVO_DLP_REQUEST(DlpResetRecordIndexRequest)
TALVO_DLP_REQUEST(DlpFindDbRequest)
TALVO_DLP_REQUEST(DlpGetSysDateTimeRequest)
TALVO_DLP_REQUEST(DlpSetSysDateTimeRequest)
#undef TALVO_DLP_REQUEST

#define TALVO_DLP_RESPONSE(T)                                         \
    std::vector<DlpArgument> dlp_response_arguments(const T& fields); \
    Status dlp_parse(const DlpResponse& response, T& out);
TALVO_DLP_RESPONSE(DlpSysInfo)
TALVO_DLP_RESPONSE(DlpUserInfo)
TALVO_DLP_RESPONSE(DlpStorageInfo)
TALVO_DLP_RESPONSE(DlpDbList)
TALVO_DLP_RESPONSE(DlpDbHandle)
TALVO_DLP_RESPONSE(DlpOpenDbInfo)
TALVO_DLP_RESPONSE(DlpRecord)
TALVO_DLP_RESPONSE(DlpWrittenRecord)
TALVO_DLP_RESPONSE(DlpRecordIdList)
TALVO_DLP_RESPONSE(DlpBlock)
TALVO_DLP_RESPONSE(DlpSysDateTime)
TALVO_DLP_RESPONSE(DlpFoundDb)
#undef TALVO_DLP_RESPONSE

}  // namespace talvo
