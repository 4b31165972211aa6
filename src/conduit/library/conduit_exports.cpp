// The five entry points that the HotSync Manager calls, under their plain names with C
// linkage, and the build's version. Process attach runs at the first entry point called
// (nothing runs while the library is loaded); process detach at unload, when attach ran.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/build_version.h"
#include "base/terminal_text.h"
#include "conduit/conduit_state.h"
#include "conduit/failure_guard.h"
#include "conduit/process_attach.h"
#include "conduit/sync_outcome.h"
#include "conduit/sync_phases.h"
#include "handheld/conduit_api.h"
#include "handheld/sync_manager.h"
#include "support/alert.h"
#include "support/trace.h"

namespace {

constexpr const char* kConduitName = "TALVO";
constexpr std::uint32_t kConduitVersion = 0x100;
constexpr std::uint32_t kMfcVersion = 0x500;

// Copies text into buffer (size bytes), at most size - 1 characters and a terminator.
void copy_name(char* buffer, std::size_t size, const char* text) {
    if (size == 0) {
        return;
    }
    std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

__attribute__((destructor)) void process_detach() {
    talvo::detach_if_attached();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t GetConduitName(char* name, std::uint16_t size) {
    talvo::attach_on_first_call();
    talvo::trace_printf("Getting conduit name\n");
    if (name == nullptr) {
        return 0;
    }
    std::memset(name, 0, size);
    copy_name(name, size, kConduitName);
    return 0;
}

// Ours, beside the HotSync Manager's five: the TALVO build the conduit comes from, which the
// conduit's version number (fixed at 0x100) does not tell.
__attribute__((visibility("default"))) const char* TalvoConduitBuildVersion(void) {
    return talvo::build_version();
}

__attribute__((visibility("default"))) std::uint32_t GetConduitVersion(void) {
    talvo::attach_on_first_call();
    talvo::trace_printf("Getting conduit version\n");
    return kConduitVersion;
}

__attribute__((visibility("default"))) std::int32_t OpenConduit(
    void* /*progress*/, const ConduitSyncProperties* properties) {
    talvo::attach_on_first_call();
    std::int32_t result = 0;
    bool registered = false;
    std::int32_t handle = 0;
    std::string failure;
    talvo::reset_sync_outcome();
    bool completed = talvo::run_guarded(
        [&] {
            talvo::trace_printf("opening conduit\n");
            std::int32_t type = properties != nullptr ? properties->sync_type : eFast;
            if (type >= 0 && type < kSyncTypeCount) {
                talvo::trace_printf("Opened with sync type %s\n", kSyncTypeNames[type]);
            }
            if (type == eDoNothing) {
                talvo::trace_printf("opening conduit, do nothing\n");
                return;
            }
            SyncResult registration = SyncRegisterConduit(&handle);
            if (registration != SYNCERR_NONE) {
                talvo::trace_printf("opening conduit, err registering\n");
                result = registration;
                return;
            }
            registered = true;
            talvo::trace_printf("opening conduit, registered ok!\n");
            // A sync over a link names the handheld's user, so a trace of many is read apart.
            if (const char* user = TalvoSyncUserName(); user != nullptr && user[0] != '\0') {
                talvo::trace_printf("HotSync of the handheld of %s\n",
                                    talvo::escape_control_bytes(user).c_str());
            }
            talvo::add_hotsync_log_entry("", slSyncStarted);
            talvo::run_sync_phases();
            talvo::add_hotsync_log_entry(kConduitName, slSyncFinished);
        },
        &failure);
    if (registered) {
        // The session's end is told in the HotSync log too, with what it did until then.
        talvo::SyncOutcome& outcome = talvo::sync_outcome();
        if (!completed) {
            std::string entry =
                "TALVO: the HotSync stopped: " + talvo::escape_control_bytes(failure);
            talvo::add_hotsync_log_entry(entry, slSyncError);
            ++outcome.failures;
        }
        // A trace that lost lines of this sync is a failure of it, told before the count.
        talvo::report_trace_failure();
        std::string summary = "TALVO: " + talvo::sync_summary_text(outcome);
        talvo::trace_printf("%s\n", summary.c_str());
        talvo::add_hotsync_log_entry(summary, slSyncSummary);
        SyncUnregisterConduit(handle);
    }
    return result;
}

__attribute__((visibility("default"))) std::int32_t GetConduitInfo(std::int32_t kind,
                                                                   const void* input, void* output,
                                                                   std::uint32_t* output_size) {
    talvo::attach_on_first_call();
    talvo::trace_printf("getting conduit info.\n");
    if (output == nullptr) {
        return CONDERR_INVALID_PTR;
    }
    if (output_size == nullptr) {
        return CONDERR_INVALID_OUTSIZE_PTR;
    }
    switch (kind) {
        case eConduitName: {
            talvo::trace_printf("eConduitName\n");
            if (input == nullptr) {
                return CONDERR_INVALID_INPUT_PTR;
            }
            ConduitRequestInfo request;
            std::memcpy(&request, input, 2 * sizeof(std::uint32_t));
            if (request.version != kConduitRequestInfoVersion ||
                request.size != kConduitRequestInfoSize) {
                return CONDERR_INVALID_STRUCTURE;
            }
            copy_name(static_cast<char*>(output), *output_size, kConduitName);
            return 0;
        }
        case eMfcVersion:
        case eDefaultAction: {
            talvo::trace_printf(kind == eMfcVersion ? "MfcVersion\n" : "eDefaultAction\n");
            if (*output_size != sizeof(std::uint32_t)) {
                return CONDERR_INVALID_OUTSIZE;
            }
            std::uint32_t value = kind == eMfcVersion ? kMfcVersion : std::uint32_t{eFast};
            std::memcpy(output, &value, sizeof value);
            return 0;
        }
        default:
            talvo::trace_printf("Unsupported\n");
            return CONDERR_UNSUPPORTED_CONDUITINFO_ENUM;
    }
}

__attribute__((visibility("default"))) std::int32_t ConfigureConduit(void) {
    talvo::attach_on_first_call();
    talvo::run_guarded([] {
        talvo::alert("%s - Use Brenmoor config program to configure conduit", kConduitName);
    });
    talvo::trace_printf("ConfigureConduit called\n");
    return 0;
}

}  // extern "C"
