// HandheldResponder: a handheld directory answering the DLP requests of a desktop, as a
// Palm handheld's Desktop Link server does; talvo-handheld hotsync reads the requests from a
// link and sends back what it answers. The databases keep AttachedHandheld's rules (they
// share HandheldDatabases), so that a HotSync over a link leaves the same handheld as the
// same HotSync from the folder: private records hidden unless opened to show them, the
// next-modified iterator moving on past every record it gives, a written record keeping its
// dirty and private flags and category, unique ids that never come back, and a database
// opened for writing written back, atomically, only when it is closed. EndOfSync, or a link
// that ends, drops what is still open without writing it.
//
// The user information (ReadUserInfo, WriteUserInfo) and the card (ReadStorageInfo) come from
// card.ini (see handheld_directory.h); AddSyncLogEntry appends each line of its text to
// HotSync.log. A request this handheld does not serve is answered dlpErrNotSupp; a request
// whose arguments do not hold its fields, dlpErrParam.
//
// The DLP errors of the Sync Manager's results (dlp_error_for) are the pairs a desktop maps
// back: not found, none open (no database under the handle), already open, too many open,
// exists, open (deleting an open database), read only, no space, limit, param, system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "handheld/handheld_databases.h"
#include "handheld/sync_manager.h"
#include "link/dlp_codec.h"
#include "link/dlp_protocol.h"
#include "platform/file_lock.h"
#include "platform/status.h"

namespace talvo {

// What this handheld says of itself in ReadSysInfo and ReadStorageInfo.
inline constexpr std::uint32_t kHandheldRomVersion = 0x04103000;  // Palm OS 4.1, release
inline constexpr std::uint16_t kHandheldDlpMajor = 1, kHandheldDlpMinor = 4;
inline constexpr std::uint16_t kHandheldDlpCompatMajor = 1, kHandheldDlpCompatMinor = 1;
inline constexpr std::uint32_t kHandheldRomSize = 4u << 20;
// ReadDBList with the multiple flag gives at most this many databases at a time.
inline constexpr std::size_t kDbListPageSize = 16;

// The DLP error a handheld gives for a Sync Manager result.
DlpError dlp_error_for(SyncResult result);

class HandheldResponder {
  public:
    // Takes the handheld directory: holds its sync lock until detach (so no other sync, nor
    // talvo-handheld chart, works on it meanwhile) and removes the temporary files that
    // killed runs left. Fails when directory is not a directory or is being synced.
    Status attach(const std::string& directory);
    // Drops every open database without writing it back, and releases the handheld.
    void detach();

    // The response to request; never a failure of its own: what cannot be done is the DLP
    // error in the response.
    DlpResponse answer(const DlpRequest& request);

    // Whether EndOfSync came, and its status (kDlpEndNormal: the desktop ended normally).
    bool ended() const { return ended_; }
    std::uint16_t end_status() const { return end_status_; }
    // The HotSync log entries received so far, one line each.
    const std::vector<std::string>& log_entries() const { return log_; }
    // Called with each log entry as it comes.
    void set_log_hook(std::function<void(const std::string&)> hook) { log_hook_ = std::move(hook); }
    // What the last answer's failure had to tell beyond its DLP error (a malformed database
    // file, a failed write, a malformed request), or empty.
    const std::string& last_problem() const { return problem_; }
    // The number of databases open now.
    std::size_t open_databases() const { return databases_.open_count(); }

  private:
    DlpResponse dispatch(const DlpRequest& request);
    // The response with error for result, noting the databases' message as the problem.
    DlpResponse failed(DlpFunction function, SyncResult result);
    DlpResponse failed(DlpFunction function, DlpError error, std::string problem = {});

    DlpResponse read_sys_info(const DlpRequest& request);
    DlpResponse read_user_info(const DlpRequest& request);
    DlpResponse write_user_info(const DlpRequest& request);
    DlpResponse read_storage_info(const DlpRequest& request);
    DlpResponse read_db_list(const DlpRequest& request);
    DlpResponse open_db(const DlpRequest& request);
    DlpResponse create_db(const DlpRequest& request);
    DlpResponse close_db(const DlpRequest& request);
    DlpResponse delete_db(const DlpRequest& request);
    DlpResponse read_open_db_info(const DlpRequest& request);
    DlpResponse read_record(const DlpRequest& request);
    DlpResponse read_next_modified(const DlpRequest& request);
    DlpResponse write_record(const DlpRequest& request);
    DlpResponse delete_record(const DlpRequest& request);
    DlpResponse reset_sync_flags(const DlpRequest& request);
    DlpResponse clean_up_database(const DlpRequest& request);
    DlpResponse reset_record_index(const DlpRequest& request);
    DlpResponse read_record_id_list(const DlpRequest& request);
    DlpResponse read_block(const DlpRequest& request, bool sort_block);
    DlpResponse write_block(const DlpRequest& request, bool sort_block);
    DlpResponse add_sync_log_entry(const DlpRequest& request);
    DlpResponse end_of_sync(const DlpRequest& request);
    DlpResponse find_db(const DlpRequest& request);
    DlpResponse get_sys_date_time(const DlpRequest& request);
    DlpResponse set_sys_date_time(const DlpRequest& request);

    HandheldDatabases databases_;
    FileLock sync_lock_;
    bool attached_ = false;
    bool ended_ = false;
    std::uint16_t end_status_ = 0;
    bool sync_date_written_ = false;  // WriteUserInfo set the last sync date
    std::vector<std::string> log_;
    std::function<void(const std::string&)> log_hook_;
    std::string problem_;
};

}  // namespace talvo
