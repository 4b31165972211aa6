#include "conduit/process_attach.h"

#include <atomic>
#include <mutex>

#include "conduit/conduit_state.h"
#include "conduit/failure_guard.h"
#include "handheld/sync_manager.h"
#include "support/config.h"
#include "support/trace.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

// A long compile gives the HotSync Manager time at each block.
void yield_to_hotsync_manager() {
    SyncYieldCycles(1);
}

// The library's own: a load gets them fresh, and nothing outlives an unload.
std::once_flag g_attach_once;
std::atomic<bool> g_attached{false};

}  // namespace

void conduit_process_attach() {
    set_template_yield(yield_to_hotsync_manager);
    run_guarded([] {
        ConduitState& state = conduit_state();
        dsstring trace_file;
        config_get_trace_file_name(trace_file);
        config_get_current_app_def_file(state.currentTemplatePath);
        if (trace_file.length() != 0) {
            trace_start(trace_file.c_str());
        }
        trace_printf("Vsk0cond.DLL, process attach\n");
        // Each option is stored as soon as it is read, so a failure leaves the rest at 0. All
        // six come from one version of the file, never from both sides of a save.
        ConfigLock lock;
        ConduitOptions& options = state.options;
        options.uploadModifiedRecords = config_get_upload_modified_records();
        options.uploadAllRecords = config_get_upload_all_records();
        options.downloadModifiedTemplates = config_get_download_modified_templates();
        options.forceDownloadTemplates = config_get_force_download_templates();
        options.printToFile = config_get_print_to_file();
        options.printToPrinter = config_get_print_to_printer();
        trace_label_int("UploadModifiedRecords ", options.uploadModifiedRecords);
        trace_label_int("UploadAllRecords ", options.uploadAllRecords);
        trace_label_int("DownloadModifiedTemplates ", options.downloadModifiedTemplates);
        trace_label_int("ForceDownloadTemplates ", options.forceDownloadTemplates);
        trace_label_int("PrintToFile ", options.printToFile);
        trace_label_int("PrintToPrinter ", options.printToPrinter);
    });
}

void conduit_process_detach() {
    trace_printf("Vsk0cond.DLL, process detach\n");
    trace_stop();
    set_template_yield(nullptr);
}

void attach_on_first_call() {
    std::call_once(g_attach_once, [] {
        conduit_process_attach();
        g_attached.store(true);
    });
}

void detach_if_attached() {
    if (g_attached.exchange(false)) {
        conduit_process_detach();
    }
}

}  // namespace talvo
