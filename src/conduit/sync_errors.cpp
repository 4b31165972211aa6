#include "conduit/sync_errors.h"

#include "support/trace.h"

namespace talvo {

const char* sync_error_name(SyncResult result) {
    switch (result) {
        case SYNCERR_NONE:
            return "SYNCERR_NONE";
        case SYNCERR_UNKNOWN:
            return "SYNCERR_UNKNOWN";
        case SYNCERR_MORE:
            return "SYNCERR_MORE";
        case SYNCERR_NOT_FOUND:
            return "SYNCERR_NOT_FOUND";
        case SYNCERR_FILE_NOT_OPEN:
            return "SYNCERR_FILE_NOT_OPEN";
        case SYNCERR_FILE_OPEN:
            return "SYNCERR_FILE_OPEN";
        case SYNCERR_RECORD_BUSY:
            return "SYNCERR_RECORD_BUSY";
        case SYNCERR_RECORD_DELETED:
            return "SYNCERR_RECORD_DELETED";
        case SYNCERR_READ_ONLY:
            return "SYNCERR_READ_ONLY";
        case SYNCERR_COMM_NOT_INIT:
            return "SYNCERR_COMM_NOT_INIT";
        case SYNCERR_FILE_ALREADY_EXIST:
            return "SYNCERR_FILE_ALREADY_EXIST";
        case SYNCERR_FILE_ALREADY_OPEN:
            return "SYNCERR_FILE_ALREADY_OPEN";
        case SYNCERR_NO_FILES_OPEN:
            return "SYNCERR_NO_FILES_OPEN";
        case SYNCERR_BAD_OPERATION:
            return "SYNCERR_BAD_OPERATION";
        case SYNCERR_REMOTE_BAD_ARG:
            return "SYNCERR_REMOTE_BAD_ARG";
        case SYNCERR_BAD_ARG_WRAPPER:
            return "SYNCERR_BAD_ARG_WRAPPER";
        case SYNCERR_ARG_MISSING:
            return "SYNCERR_ARG_MISSING";
        case SYNCERR_LOCAL_BUFF_TOO_SMALL:
            return "SYNCERR_LOCAL_BUFF_TOO_SMALL";
        case SYNCERR_REMOTE_MEM:
            return "SYNCERR_REMOTE_MEM";
        case SYNCERR_REMOTE_NO_SPACE:
            return "SYNCERR_REMOTE_NO_SPACE";
        case SYNCERR_REMOTE_SYS:
            return "SYNCERR_REMOTE_SYS";
        case SYNCERR_LOCAL_MEM:
            return "SYNCERR_LOCAL_MEM";
        case SYNCERR_BAD_ARG:
            return "SYNCERR_BAD_ARG";
        case SYNCERR_LIMIT_EXCEEDED:
            return "SYNCERR_LIMIT_EXCEEDED";
        case SYNCERR_UNKNOWN_REQUEST:
            return "SYNCERR_UNKNOWN_REQUEST";
        case SYNC_FATAL_ERR:
            return "SYNC_FATAL_ERR";
        case SYNCERR_TOO_MANY_OPEN_FILES:
            return "SYNCERR_TOO_MANY_OPEN_FILES";
        case SYNCERR_REMOTE_CANCEL_SYNC:
            return "SYNCERR_REMOTE_CANCEL_SYNC";
        case SYNCERR_LOCAL_CANCEL_SYNC:
            return "SYNCERR_LOCAL_CANCEL_SYNC";
        case SYNCERR_LOST_CONNECTION:
            return "SYNCERR_LOST_CONNECTION";
        default:
            return nullptr;
    }
}

void trace_sync_error(const char* operation, SyncResult result) {
    trace_printf("Error %s : ", operation);
    const char* name = sync_error_name(result);
    if (name != nullptr) {
        trace_printf("%s\n", name);
    } else {
        trace_printf("code %d (unknown)\n", static_cast<int>(result));
    }
}

}  // namespace talvo
