// The DLP codec: requests and responses as bytes, with no I/O. A request is a function id, an
// argument count and the arguments; a response has its request's function id with the high
// bit set, an error code and arguments of its own. Each argument is an id and its bytes, sent
// in the shortest of three forms (tiny, small, long) that holds its length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/dlp_protocol.h"
#include "platform/status.h"

namespace talvo {

// One argument: its id (kDlpFirstArgument and up, without the form bits) and its bytes.
struct DlpArgument {
    std::uint8_t id = kDlpFirstArgument;
    std::vector<unsigned char> data;
    bool operator==(const DlpArgument&) const = default;
};

struct DlpRequest {
    DlpFunction function = DlpFunction::read_sys_info;
    std::vector<DlpArgument> arguments;
    bool operator==(const DlpRequest&) const = default;
};

struct DlpResponse {
    DlpFunction function = DlpFunction::read_sys_info;  // the request's, without the flag
    std::uint16_t error = 0;                            // a DlpError
    std::vector<DlpArgument> arguments;
    bool operator==(const DlpResponse&) const = default;
};

// The argument with id, or null.
const DlpArgument* dlp_find_argument(std::span<const DlpArgument> arguments, std::uint8_t id);

// Encodes a request or response. Fails (EMSGSIZE) with more than 255 arguments or an argument
// id above kDlpArgIdMask.
Status dlp_encode_request(const DlpRequest& request, std::vector<unsigned char>& out);
Status dlp_encode_response(const DlpResponse& response, std::vector<unsigned char>& out);

// Decodes a request (the handheld's side). Every length is checked against the bytes present;
// bytes after the last argument are refused. Fails with EPROTO and what was wrong.
Status dlp_decode_request(std::span<const unsigned char> bytes, DlpRequest& out);

// Decodes the response to a request of function expected (the desktop's side): its function
// id must be expected's with the response flag. The handheld's error code is returned in
// out.error, not as a failure.
Status dlp_decode_response(std::span<const unsigned char> bytes, DlpFunction expected,
                           DlpResponse& out);

}  // namespace talvo
