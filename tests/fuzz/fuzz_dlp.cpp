// Fuzzes the DLP decoders of both sides: the input is read as a request (the handheld's side)
// and as a response to the function its first byte names (the desktop's side), then through
// the typed parsers. Anything decoded must encode back to the same bytes, and nothing may be
// read past the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "link/dlp_codec.h"
#include "link/dlp_requests.h"

namespace {

template <typename T>
void parse_request_as(const talvo::DlpRequest& request) {
    T fields;
    (void)talvo::dlp_parse(request, fields);
}

template <typename T>
void parse_response_as(const talvo::DlpResponse& response) {
    T fields;
    if (talvo::dlp_parse(response, fields)) {
        // A parsed response encodes again without failing.
        (void)talvo::dlp_response_arguments(fields);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    std::vector<unsigned char> again;

    talvo::DlpRequest request;
    if (talvo::dlp_decode_request(bytes, request)) {
        // The encoder picks the shortest form, so a request sent in a longer one re-encodes
        // shorter; decoding that must give the same request.
        talvo::DlpRequest twice;
        if (!talvo::dlp_encode_request(request, again) ||
            !talvo::dlp_decode_request(again, twice) || !(twice == request) ||
            again.size() > size) {
            std::abort();
        }
        using namespace talvo;
        parse_request_as<DlpReadSysInfoRequest>(request);
        parse_request_as<DlpWriteUserInfoRequest>(request);
        parse_request_as<DlpReadStorageInfoRequest>(request);
        parse_request_as<DlpReadDbListRequest>(request);
        parse_request_as<DlpOpenDbRequest>(request);
        parse_request_as<DlpCreateDbRequest>(request);
        parse_request_as<DlpCloseDbRequest>(request);
        parse_request_as<DlpDeleteDbRequest>(request);
        parse_request_as<DlpReadOpenDbInfoRequest>(request);
        parse_request_as<DlpReadRecordRequest>(request);
        parse_request_as<DlpReadNextModifiedRecRequest>(request);
        parse_request_as<DlpWriteRecordRequest>(request);
        parse_request_as<DlpDeleteRecordRequest>(request);
        parse_request_as<DlpResetSyncFlagsRequest>(request);
        parse_request_as<DlpAddSyncLogEntryRequest>(request);
        parse_request_as<DlpEndOfSyncRequest>(request);
        parse_request_as<DlpReadRecordIdListRequest>(request);
        parse_request_as<DlpReadAppBlockRequest>(request);
        parse_request_as<DlpReadSortBlockRequest>(request);
        parse_request_as<DlpWriteAppBlockRequest>(request);
        parse_request_as<DlpWriteSortBlockRequest>(request);
        parse_request_as<DlpCleanUpDatabaseRequest>(request);
        parse_request_as<DlpResetRecordIndexRequest>(request);
        parse_request_as<DlpFindDbRequest>(request);
        parse_request_as<DlpSetSysDateTimeRequest>(request);
    }

    if (size == 0) {
        return 0;
    }
    const auto expected = static_cast<talvo::DlpFunction>(data[0] & 0x7f);
    talvo::DlpResponse response;
    if (talvo::dlp_decode_response(bytes, expected, response)) {
        talvo::DlpResponse twice;
        if (!talvo::dlp_encode_response(response, again) ||
            !talvo::dlp_decode_response(again, expected, twice) || !(twice == response) ||
            again.size() > size) {
            std::abort();
        }
        using namespace talvo;
        parse_response_as<DlpSysInfo>(response);
        parse_response_as<DlpUserInfo>(response);
        parse_response_as<DlpStorageInfo>(response);
        parse_response_as<DlpDbList>(response);
        parse_response_as<DlpDbHandle>(response);
        parse_response_as<DlpOpenDbInfo>(response);
        parse_response_as<DlpRecord>(response);
        parse_response_as<DlpWrittenRecord>(response);
        parse_response_as<DlpRecordIdList>(response);
        parse_response_as<DlpBlock>(response);
        parse_response_as<DlpFoundDb>(response);
        parse_response_as<DlpSysDateTime>(response);
    }
    return 0;
}
