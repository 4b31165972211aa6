// LinkedHandheld: the Sync Manager's operations over a handheld on a HotSync link, as
// libtalvosync.so exports them (handheld/sync_manager.h holds their contracts). Each call is
// one or more DLP requests; the handheld's DLP errors become SYNCERR_* results, and a link
// that fails (silent past its deadline, closed, a malformed frame) is SYNCERR_LOST_CONNECTION
// from then on. The HotSync log entries go to the handheld's own log, and a copy is kept for
// the HotSync Manager to show.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "handheld/sync_manager.h"
#include "link/dlp_requests.h"
#include "link/hotsync_link.h"

namespace talvo {

class LinkedHandheld {
  public:
    // Opens the link on fd (taken over) and the session: the handheld's system and user
    // information. SYNCERR_LOST_CONNECTION with why in last_error() when either fails.
    SyncResult attach(UniqueFd fd, LinkTransport transport, std::string name,
                      const LinkOptions& options);
    // Drops the link; nothing more is sent (a database left open is not closed, so the
    // handheld keeps it as it was).
    void detach();
    bool attached() const { return link_ != nullptr; }
    bool connection_lost() const { return connection_lost_; }
    // The handheld's user name, in UTF-8.
    const std::string& user_name() const { return user_name_; }
    const std::string& log_entries() const { return log_entries_; }
    const std::string& last_error() const { return last_error_; }
    void set_progress(TalvoSyncProgress hook, void* context) {
        progress_ = hook;
        progress_context_ = context;
    }

    // Writes the last-sync time and ends the sync, normally when complete.
    SyncResult end_sync(bool complete);

    SyncResult register_conduit(std::int32_t* conduit_handle);
    SyncResult unregister_conduit(std::int32_t conduit_handle);
    SyncResult open_database(const char* name, std::int32_t card, SyncDbHandle* db,
                             std::uint8_t mode);
    SyncResult find_db_by_name(const char* name, std::int32_t card, SyncDbInfo* info);
    SyncResult create_db(SyncCreateInfo* info);
    SyncResult purge_all_records(SyncDbHandle db);
    SyncResult get_record_count(SyncDbHandle db, std::uint16_t* count);
    SyncResult read_record_by_index(SyncRecordInfo* record);
    SyncResult read_next_modified(SyncRecordInfo* record);
    SyncResult reset_sync_flags(SyncDbHandle db);
    SyncResult write_record(SyncRecordInfo* record);
    SyncResult close_database(SyncDbHandle db);
    SyncResult read_card_info(std::int32_t card, SyncCardInfo* info);
    // Keeps the handheld waiting (a keep-alive at most once a second).
    SyncResult yield_cycles(std::uint16_t max_milliseconds);
    SyncResult add_log_entry(const char* text, std::int32_t activity, std::int32_t flags);

  private:
    // Sends request and reads its response into out (parsed as T). A failed link is
    // SYNCERR_LOST_CONNECTION; a DLP error its SYNCERR_ code; either way last_error() says
    // what operation failed and why.
    template <typename Request, typename Response>
    SyncResult exchange(const char* operation, const Request& request, Response* out);
    SyncResult exchange_request(const char* operation, const DlpRequest& request,
                                DlpResponse& response);
    SyncResult begin(const char* operation);
    SyncResult read_record(const char* operation, const DlpRecord& read, SyncRecordInfo& record,
                           const std::string& database);
    void progress(const std::string& text) const;
    SyncResult fail(SyncResult result, std::string message);
    SyncResult lose(std::string message);
    std::string database_name(SyncDbHandle db) const;

    std::unique_ptr<DesktopLink> link_;
    DlpSysInfo system_;
    DlpUserInfo user_;
    std::string user_name_;
    bool connection_lost_ = false;
    bool ended_ = false;
    std::map<SyncDbHandle, std::string> open_;  // handle: database name
    std::string log_entries_;
    std::string last_error_;
    std::string lost_reason_;  // why the link was lost, told again by every later call
    long long last_traffic_ms_ = 0;
    TalvoSyncProgress progress_ = nullptr;
    void* progress_context_ = nullptr;
};

// The SYNCERR_ result for a handheld's DLP error code.
SyncResult sync_result_of_dlp_error(std::uint16_t error);

}  // namespace talvo
