// The Sync Manager and HotSync log interface that the conduit calls, with C linkage, as
// libtalvosync.so exports it. The handheld behind it is a directory of Palm database files
// that the HotSync Manager (talvo-hotsync, or a test) attaches before the conduit runs.
// Every call returns a result, 0 on success; database handles are one byte; one database
// may be open at a time per handle, as on the handheld.
#pragma once

#include <cstdint>

extern "C" {

typedef std::int32_t SyncResult;
typedef std::uint8_t SyncDbHandle;

// Results.
enum : std::int32_t {
    SYNCERR_NONE = 0,
    SYNCERR_UNKNOWN = 0x4001,
    SYNCERR_MORE = 0x4002,
    SYNCERR_NOT_FOUND = 0x4003,
    SYNCERR_FILE_NOT_OPEN = 0x4004,
    SYNCERR_FILE_OPEN = 0x4005,
    SYNCERR_RECORD_BUSY = 0x4006,
    SYNCERR_RECORD_DELETED = 0x4007,
    SYNCERR_READ_ONLY = 0x4009,
    SYNCERR_COMM_NOT_INIT = 0x400A,
    SYNCERR_FILE_ALREADY_EXIST = 0x400B,
    SYNCERR_FILE_ALREADY_OPEN = 0x400C,
    SYNCERR_NO_FILES_OPEN = 0x400D,
    SYNCERR_BAD_OPERATION = 0x400E,
    SYNCERR_REMOTE_BAD_ARG = 0x400F,
    SYNCERR_BAD_ARG_WRAPPER = 0x4010,
    SYNCERR_ARG_MISSING = 0x4011,
    SYNCERR_LOCAL_BUFF_TOO_SMALL = 0x4012,
    SYNCERR_REMOTE_MEM = 0x4013,
    SYNCERR_REMOTE_NO_SPACE = 0x4014,
    SYNCERR_REMOTE_SYS = 0x4015,
    SYNCERR_LOCAL_MEM = 0x4016,
    SYNCERR_BAD_ARG = 0x4017,
    SYNCERR_LIMIT_EXCEEDED = 0x4018,
    SYNCERR_UNKNOWN_REQUEST = 0x4019,
    SYNC_FATAL_ERR = 0x10004000,
    SYNCERR_TOO_MANY_OPEN_FILES = 0x10004403,
    SYNCERR_REMOTE_CANCEL_SYNC = 0x10004405,
    SYNCERR_LOCAL_CANCEL_SYNC = 0x10004411,
    SYNCERR_LOST_CONNECTION = 0x10006410,
};

// Open modes, combined with |.
enum : std::uint8_t {
    SYNC_MODE_READ = 0x80,
    SYNC_MODE_WRITE = 0x40,
    SYNC_MODE_SHOW_PRIVATE = 0x10,
};

// Record attributes as the handheld keeps them.
enum : std::uint8_t {
    SYNC_REC_DELETED = 0x80,
    SYNC_REC_DIRTY = 0x40,
    SYNC_REC_BUSY = 0x20,
    SYNC_REC_PRIVATE = 0x10,
};

// One record read or written. For a read, db and (by index) index are passed in, buffer and
// buffer_size give the caller's buffer; the call fills record_id, index, attributes,
// category and byte_count (also when the buffer is too small). For a write, db, record_id (0: a new
// record), attributes, category, byte_count and buffer are passed in; record_id is filled with the
// id given.
struct SyncRecordInfo {
    SyncDbHandle db;
    std::uint8_t attributes;
    std::uint8_t category;
    std::uint16_t index;
    std::uint32_t record_id;
    std::uint32_t byte_count;
    std::uint32_t buffer_size;
    std::uint8_t* buffer;
};

// A database to create; db is filled with the handle of the new, open database.
struct SyncCreateInfo {
    std::uint32_t creator;
    std::uint32_t type;
    std::uint16_t flags;
    std::uint16_t version;
    std::int32_t card;
    char name[32];
    SyncDbHandle db;
};

// What SyncFindDbByName tells of a database.
struct SyncDbInfo {
    std::uint32_t creator;
    std::uint32_t type;
    std::uint16_t attributes;
    std::uint16_t version;
    std::uint16_t record_count;
    char name[32];
};

struct SyncCardInfo {
    std::uint32_t ram_size;  // bytes
    std::uint32_t free_ram;  // bytes
};

// The conduit's side.
SyncResult SyncRegisterConduit(std::int32_t* conduit_handle);
SyncResult SyncUnregisterConduit(std::int32_t conduit_handle);
SyncResult SyncOpenDatabase(const char* name, std::int32_t card, SyncDbHandle* db,
                            std::uint8_t mode);
SyncResult SyncFindDbByName(const char* name, std::int32_t card, SyncDbInfo* info);
SyncResult SyncCreateDB(SyncCreateInfo* info);
SyncResult SyncPurgeAllRecs(SyncDbHandle db);
SyncResult SyncGetDBRecordCount(SyncDbHandle db, std::uint16_t* count);
SyncResult SyncReadRecordByIndex(SyncRecordInfo* record);
// The next record marked modified (deleted ones skipped); SYNCERR_NOT_FOUND when none is
// left. A record larger than the buffer gives SYNCERR_LOCAL_BUFF_TOO_SMALL with its index and
// size filled, and the next call goes on past it.
SyncResult SyncReadNextModifiedRec(SyncRecordInfo* record);
SyncResult SyncResetSyncFlags(SyncDbHandle db);
SyncResult SyncWriteRec(SyncRecordInfo* record);
// A database changed through a write handle is written back to its file here, atomically.
SyncResult SyncDBClose(SyncDbHandle db);
SyncResult SyncReadSingleCardInfo(std::int32_t card, SyncCardInfo* info);
SyncResult SyncYieldCycles(std::uint16_t max_milliseconds);
// Appends one line to the handheld's HotSync log. Counts as no Sync Manager call.
SyncResult HotSyncLogAddEntry(const char* text, std::int32_t activity, std::int32_t flags);

// The HotSync Manager's side (talvo-hotsync and the tests).

// Attaches the layer to a handheld directory; SYNCERR_NOT_FOUND when it is not a directory.
// Reads the fault switches TALVO_SYNC_FAIL_AFTER and TALVO_SYNC_FAIL_AT and starts counting;
// a malformed switch is SYNCERR_BAD_ARG and leaves the layer detached. One sync per handheld:
// while another process has it attached, SYNCERR_FILE_ALREADY_OPEN, and TalvoSyncLastError
// says "the handheld DIR is being synced". Temporary files that killed runs left in the
// directory are removed.
SyncResult TalvoSyncAttach(const char* directory);
// Transports of TalvoSyncAttachLink.
enum : std::int32_t {
    TALVO_LINK_NETSYNC = 0,        // TCP: a handheld's network HotSync
    TALVO_LINK_SERIAL = 1,         // a tty: a cradle or a USB-serial adapter
    TALVO_LINK_SERIAL_SOCKET = 2,  // the serial stack over TCP: an emulator
};
// Attaches the layer to a handheld on a connection it opened: fd (taken over in every case,
// closed at detach), its transport, and name for messages ("192.0.2.7:40102",
// "/dev/ttyUSB0"). Runs the link's opening exchange, then opens the session the standard way
// (the handheld's system and user information). timeout_ms is the longest wait for the
// handheld (LinkTimeout); highest_speed the fastest a serial link may go. A handheld that
// does not answer or speaks out of turn is SYNCERR_LOST_CONNECTION, with the reason in
// TalvoSyncLastError. The fault switches of a folder are not read.
SyncResult TalvoSyncAttachLink(int fd, std::int32_t transport, const char* name,
                               std::int32_t timeout_ms, std::uint32_t highest_speed);
// The user name of the attached handheld (its user information), or "" for a folder.
const char* TalvoSyncUserName(void);
// Ends the sync on a link the standard way: writes the last-sync time to the handheld and
// sends end of sync, with the status that makes the handheld show success (complete != 0) or
// failure. Nothing for a folder. SYNCERR_LOST_CONNECTION when the link is gone.
SyncResult TalvoSyncEndSync(int complete);
// The HotSync log entries added since the attachment, one line each, as HotSync.log holds
// them ("YYYY-MM-DD HH:MM:SS ACTIVITY TEXT"). Valid until the next call.
const char* TalvoSyncLogEntries(void);
// Closes whatever the conduit left open without writing it back, and detaches.
void TalvoSyncDetach(void);
// A progress report: what the sync is doing, in a short text ("Reading MD-pat0-Vsk1: record
// 3 of 50"). Null removes the hook. Called from inside the Sync Manager calls.
typedef void (*TalvoSyncProgress)(const char* text, void* context);
void TalvoSyncSetProgress(TalvoSyncProgress hook, void* context);
// What the last call's failure had to tell beyond its code ("read DIR/MD-pat0-Vsk1.pdb: not a
// Palm database: ...", a failed write, a malformed fault switch), or "": every call starts it
// afresh. Valid until the next call.
const char* TalvoSyncLastError(void);
// 1 when a call of this attachment failed because the connection was lost, else 0.
int TalvoSyncConnectionLost(void);

}  // extern "C"
