/*
 * Turns DLP requests and responses into bytes and back, working on buffers alone. Encoding writes
 * the function id and the argument count, then the error code in a response, then the argument
 * bodies through a helper shared by both directions. Decoding checks the fixed header first,
 * because the function id and the count are read straight from it, and then walks the arguments
 * with one moving offset. The caller's output is filled along the way, so after a failed Status it
 * may hold part of a message.
 */
#include "link/dlp_codec.h"

#include <cerrno>
#include <string>

#include "base/big_endian.h"
#include "link/link_text.h"

namespace talvo {

namespace {

// The count travels in one byte of the header, so 255 is the most a message can announce.
constexpr std::size_t kMaxArguments = 0xff;
constexpr std::size_t kRequestHeaderSize = 2;
// Function id, argument count and a two-byte error code; a request has the first two bytes only.
constexpr std::size_t kResponseHeaderSize = 4;

// Gives the decoding failures here the same errno, EPROTO, with what naming the kind of message.
Status malformed(const char* what, std::string reason) {
    return Status::with_reason("decode", what, std::move(reason), EPROTO);
}

// Appends just the count byte. It is separate from the bodies because a response puts its error
// code between the two.
Status encode_arguments(const char* what, std::span<const DlpArgument> arguments,
                        std::vector<unsigned char>& out) {
    if (arguments.size() > kMaxArguments) {
        return Status::with_reason("encode", what,
                                   std::to_string(arguments.size()) + " arguments (at most 255)",
                                   EMSGSIZE);
    }
    out.push_back(static_cast<unsigned char>(arguments.size()));
    return Status::ok();
}

// Picks the form by length. For id 0x20, 255 bytes get the header 20 ff, 256 bytes get a0 00 01
// 00, and 65536 bytes get c0 20 00 01 00 00.
Status append_argument_bodies(const char* what, std::span<const DlpArgument> arguments,
                              std::vector<unsigned char>& out) {
    for (const DlpArgument& argument : arguments) {
        // The top two bits of the first byte tell the forms apart, so an id above 0x3f would be
        // read back as another form.
        if (argument.id > kDlpArgIdMask) {
            return Status::with_reason(
                "encode", what, "argument id " + hex_byte(argument.id) + " is too large", EMSGSIZE);
        }
        const std::size_t size = argument.data.size();
        // The long form's length field has 32 bits; a larger size would be cut by the cast below.
        if (size > 0xffffffffu) {
            return Status::with_reason("encode", what, "argument is too large", EMSGSIZE);
        }
        unsigned char header[6];
        std::size_t header_size;
        if (size <= kDlpTinyMax) {
            header[0] = argument.id;
            header[1] = static_cast<unsigned char>(size);
            header_size = 2;
        } else if (size <= kDlpSmallMax) {
            header[0] = static_cast<unsigned char>(argument.id | kDlpArgSmall);
            header[1] = 0;
            put_be16(header + 2, static_cast<std::uint16_t>(size));
            header_size = 4;
        } else {
            header[0] = kDlpArgLong;
            header[1] = argument.id;
            put_be32(header + 2, static_cast<std::uint32_t>(size));
            header_size = 6;
        }
        out.insert(out.end(), header, header + header_size);
        out.insert(out.end(), argument.data.begin(), argument.data.end());
    }
    return Status::ok();
}

// Reads count arguments from bytes at offset; every length is checked against what is left.
Status decode_arguments(const char* what, std::span<const unsigned char> bytes, std::size_t offset,
                        std::size_t count, std::vector<DlpArgument>& out) {
    out.clear();
    out.reserve(count);
    for (std::size_t index = 1; index <= count; ++index) {
        // Cannot wrap below zero: the callers have checked the header that offset starts after,
        // and each pass advances only by bytes it has found present.
        const std::size_t left = bytes.size() - offset;
        const std::string which =
            "argument " + std::to_string(index) + " of " + std::to_string(count);
        // Two bytes are the smallest header, and the form cannot be told without the first of
        // them.
        if (left < 2) {
            return malformed(what, which + " is missing (" + std::to_string(left) + " bytes left)");
        }
        const unsigned char first = bytes[offset];
        std::size_t header_size;
        std::size_t size;
        DlpArgument argument;
        if ((first & kDlpArgFormMask) == 0) {
            header_size = 2;
            argument.id = first;
            size = bytes[offset + 1];
        } else if ((first & kDlpArgFormMask) == kDlpArgSmall) {
            header_size = 4;
            if (left < header_size) {
                return malformed(what, which + " has a cut header");
            }
            argument.id = first & kDlpArgIdMask;
            size = get_be16(bytes.data() + offset + 2);
        } else {
            // The long form's id is 16 bits whose top two are the form.
            header_size = 6;
            if (left < header_size) {
                return malformed(what, which + " has a cut header");
            }
            argument.id = bytes[offset + 1] & kDlpArgIdMask;
            size = get_be32(bytes.data() + offset + 2);
        }
        // Compares with what remains instead of adding to offset, so a huge 32-bit length cannot
        // overflow the sum. With 10 bytes left and a 4-byte header, a size of 7 is refused and 6
        // is accepted.
        if (size > left - header_size) {
            return malformed(what, which + " of " + std::to_string(size) +
                                       " bytes runs past the end (" +
                                       std::to_string(left - header_size) + " bytes left)");
        }
        const auto* start = bytes.data() + offset + header_size;
        argument.data.assign(start, start + size);
        out.push_back(std::move(argument));
        offset += header_size + size;
    }
    // Reached once count arguments are read; leftover bytes mean that the count and the contents
    // disagree.
    if (offset != bytes.size()) {
        return malformed(what,
                         std::to_string(bytes.size() - offset) + " bytes follow the last argument");
    }
    return Status::ok();
}

}  // namespace

// The first match wins when an id is repeated. The pointer leads into the caller's storage and is
// good only while that storage stays unchanged.
const DlpArgument* dlp_find_argument(std::span<const DlpArgument> arguments, std::uint8_t id) {
    for (const DlpArgument& argument : arguments) {
        if (argument.id == id) {
            return &argument;
        }
    }
    return nullptr;
}

Status dlp_encode_request(const DlpRequest& request, std::vector<unsigned char>& out) {
    out.clear();
    out.push_back(static_cast<unsigned char>(request.function));
    if (Status counted = encode_arguments("DLP request", request.arguments, out); !counted) {
        return counted;
    }
    return append_argument_bodies("DLP request", request.arguments, out);
}

Status dlp_encode_response(const DlpResponse& response, std::vector<unsigned char>& out) {
    out.clear();
    out.push_back(
        static_cast<unsigned char>(static_cast<unsigned>(response.function) | kDlpResponseFlag));
    if (Status counted = encode_arguments("DLP response", response.arguments, out); !counted) {
        return counted;
    }
    // Grows the two bytes written so far to four, making room for the error code. A read_sys_info
    // response with error 5 and no arguments becomes 92 00 00 05.
    out.resize(kResponseHeaderSize);
    put_be16(out.data() + 2, response.error);
    return append_argument_bodies("DLP response", response.arguments, out);
}

Status dlp_decode_request(std::span<const unsigned char> bytes, DlpRequest& out) {
    if (bytes.size() < kRequestHeaderSize) {
        return malformed("DLP request", "a request of " + std::to_string(bytes.size()) +
                                            " bytes is shorter than its header");
    }
    // A set high bit marks a response, so such a message is refused before its bytes are taken for
    // arguments.
    if ((bytes[0] & kDlpResponseFlag) != 0) {
        return malformed("DLP request",
                         "function " + hex_byte(bytes[0]) + " is a response's, not a request's");
    }
    out.function = static_cast<DlpFunction>(bytes[0]);
    return decode_arguments("DLP request", bytes, kRequestHeaderSize, bytes[1], out.arguments);
}

Status dlp_decode_response(std::span<const unsigned char> bytes, DlpFunction expected,
                           DlpResponse& out) {
    if (bytes.size() < kResponseHeaderSize) {
        return malformed("DLP response", "a response of " + std::to_string(bytes.size()) +
                                             " bytes is shorter than its header");
    }
    // For read_sys_info, 0x12, the one id accepted is 0x92; an answer to some other request is
    // refused.
    const unsigned wanted = static_cast<unsigned>(expected) | kDlpResponseFlag;
    if (bytes[0] != wanted) {
        return malformed("DLP response", "function " + hex_byte(bytes[0]) +
                                             " does not answer request " +
                                             hex_byte(static_cast<unsigned>(expected)) +
                                             " (expected " + hex_byte(wanted) + ")");
    }
    // Stores the id without the flag. The arguments are decoded whatever the error code is, so the
    // caller has to look at out.error itself.
    out.function = expected;
    out.error = get_be16(bytes.data() + 2);
    return decode_arguments("DLP response", bytes, kResponseHeaderSize, bytes[1], out.arguments);
}

const char* dlp_error_name(std::uint16_t error) {
    // Indexed by the code itself, so the order must follow DlpError from 0x00 to 0x15; code 0x05
    // gives dlpErrNotFound.
    static const char* const names[] = {
        "dlpErrNone",        "dlpErrSystem",       "dlpErrIllegalReq", "dlpErrMemory",
        "dlpErrParam",       "dlpErrNotFound",     "dlpErrNoneOpen",   "dlpErrAlreadyOpen",
        "dlpErrTooManyOpen", "dlpErrExists",       "dlpErrOpen",       "dlpErrDeleted",
        "dlpErrBusy",        "dlpErrNotSupported", "dlpErrUnused1",    "dlpErrReadOnly",
        "dlpErrSpace",       "dlpErrLimit",        "dlpErrSync",       "dlpErrWrapper",
        "dlpErrArgument",    "dlpErrSize",
    };
    if (error < sizeof names / sizeof names[0]) {
        return names[error];
    }
    return "dlpErrUnknown";
}

}  // namespace talvo
