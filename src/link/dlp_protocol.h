// The numbers of the Desktop Link Protocol (DLP): function ids, the handheld's error codes,
// argument ids and the flags the requests carry. A response's function id is its request's
// with kDlpResponseFlag set.
#pragma once

#include <cstdint>

namespace talvo {

enum class DlpFunction : std::uint8_t {
    read_user_info = 0x10,
    write_user_info = 0x11,
    read_sys_info = 0x12,
    get_sys_date_time = 0x13,
    set_sys_date_time = 0x14,
    read_storage_info = 0x15,
    read_db_list = 0x16,
    open_db = 0x17,
    create_db = 0x18,
    close_db = 0x19,
    delete_db = 0x1a,
    read_app_block = 0x1b,
    write_app_block = 0x1c,
    read_sort_block = 0x1d,
    write_sort_block = 0x1e,
    read_next_modified_rec = 0x1f,
    read_record = 0x20,
    write_record = 0x21,
    delete_record = 0x22,
    read_resource = 0x23,
    write_resource = 0x24,
    delete_resource = 0x25,
    clean_up_database = 0x26,
    reset_sync_flags = 0x27,
    call_application = 0x28,
    reset_system = 0x29,
    add_sync_log_entry = 0x2a,
    read_open_db_info = 0x2b,
    move_category = 0x2c,
    process_rpc = 0x2d,
    open_conduit = 0x2e,
    end_of_sync = 0x2f,
    reset_record_index = 0x30,
    read_record_id_list = 0x31,
    read_next_rec_in_category = 0x32,
    read_next_modified_rec_in_category = 0x33,
    read_app_preference = 0x34,
    write_app_preference = 0x35,
    read_net_sync_info = 0x36,
    write_net_sync_info = 0x37,
    read_feature = 0x38,
    find_db = 0x39,
    set_db_info = 0x3a,
};

// Set in a response's function id.
inline constexpr std::uint8_t kDlpResponseFlag = 0x80;

// The error code of a response, as the handheld reports it.
enum class DlpError : std::uint16_t {
    none = 0x00,
    system = 0x01,
    illegal_request = 0x02,
    memory = 0x03,
    param = 0x04,
    not_found = 0x05,
    none_open = 0x06,
    already_open = 0x07,
    too_many_open = 0x08,
    exists = 0x09,
    open = 0x0a,
    deleted = 0x0b,
    busy = 0x0c,
    not_supported = 0x0d,
    unused1 = 0x0e,
    read_only = 0x0f,
    space = 0x10,
    limit = 0x11,
    sync = 0x12,
    wrapper = 0x13,
    argument = 0x14,
    size = 0x15,
};

// "dlpErrNotFound" and the like; "dlpErrUnknown" for a code outside the table.
const char* dlp_error_name(std::uint16_t error);

// Argument ids: the first argument of a request or response is 0x20, the next 0x21.
inline constexpr std::uint8_t kDlpFirstArgument = 0x20;
inline constexpr std::uint8_t kDlpSecondArgument = 0x21;

// Argument forms: the top bits of an argument's first byte. A tiny argument has a 1-byte
// length, a small one a pad byte and a 2-byte length, a long one a 2-byte id and a 4-byte length.
inline constexpr std::uint8_t kDlpArgFormMask = 0xc0;
inline constexpr std::uint8_t kDlpArgSmall = 0x80;
inline constexpr std::uint8_t kDlpArgLong = 0xc0;
inline constexpr std::uint8_t kDlpArgIdMask = 0x3f;
inline constexpr std::uint32_t kDlpTinyMax = 0xff;
inline constexpr std::uint32_t kDlpSmallMax = 0xffff;

// OpenDB modes.
inline constexpr std::uint8_t kDlpOpenRead = 0x80;
inline constexpr std::uint8_t kDlpOpenWrite = 0x40;
inline constexpr std::uint8_t kDlpOpenExclusive = 0x20;
inline constexpr std::uint8_t kDlpOpenSecret = 0x10;
inline constexpr std::uint8_t kDlpOpenReadWrite = kDlpOpenRead | kDlpOpenWrite;

// ReadDBList: which databases to list; in the response, kDlpDbListMore says more follow.
inline constexpr std::uint8_t kDlpDbListRam = 0x80;
inline constexpr std::uint8_t kDlpDbListRom = 0x40;
inline constexpr std::uint8_t kDlpDbListMultiple = 0x20;
inline constexpr std::uint8_t kDlpDbListMore = 0x80;

// A database entry's misc flags (DLP 1.1): the database is in RAM.
inline constexpr std::uint8_t kDlpDbMiscRamBased = 0x40;

// FindDB: what to return of the database found (the options byte).
inline constexpr std::uint8_t kDlpFindDbGetAttributes = 0x80;
inline constexpr std::uint8_t kDlpFindDbGetSize = 0x40;
inline constexpr std::uint8_t kDlpFindDbGetMaxRecordSize = 0x20;

// Record attributes.
inline constexpr std::uint8_t kDlpRecordDeleted = 0x80;
inline constexpr std::uint8_t kDlpRecordDirty = 0x40;
inline constexpr std::uint8_t kDlpRecordBusy = 0x20;
inline constexpr std::uint8_t kDlpRecordSecret = 0x10;
inline constexpr std::uint8_t kDlpRecordArchived = 0x08;

// WriteRecord's flags byte (the record's data follows); DeleteRecord's flags.
inline constexpr std::uint8_t kDlpWriteRecordData = 0x80;
inline constexpr std::uint8_t kDlpDeleteById = 0x00;
inline constexpr std::uint8_t kDlpDeleteAll = 0x80;

// WriteUserInfo: which fields the request sets.
inline constexpr std::uint8_t kDlpUserModifyUserId = 0x80;
inline constexpr std::uint8_t kDlpUserModifyLastSyncPc = 0x40;
inline constexpr std::uint8_t kDlpUserModifySyncDate = 0x20;
inline constexpr std::uint8_t kDlpUserModifyName = 0x10;
inline constexpr std::uint8_t kDlpUserModifyViewerId = 0x08;

// EndOfSync status: the handheld shows success only for kDlpEndNormal.
inline constexpr std::uint16_t kDlpEndNormal = 0;
inline constexpr std::uint16_t kDlpEndOutOfMemory = 1;
inline constexpr std::uint16_t kDlpEndUserCancelled = 2;
inline constexpr std::uint16_t kDlpEndOther = 3;

// A "read to the end" length in ReadRecord, ReadAppBlock and ReadSortBlock.
inline constexpr std::uint16_t kDlpReadToEnd = 0xffff;

// The DLP version the desktop announces in ReadSysInfo.
inline constexpr std::uint16_t kDlpHostVersionMajor = 1;
inline constexpr std::uint16_t kDlpHostVersionMinor = 4;

}  // namespace talvo
