/*
 * Converts between typed DLP messages and the argument lists that the codec carries. For requests,
 * dlp_request lays the fields out and dlp_parse reads them back; for responses,
 * dlp_response_arguments and dlp_parse do the same. The parsers share a path: find the argument by
 * id, run a lambda over a DlpFieldReader, then check once whether the bytes ran out. Each pair
 * must keep the same field order and pad bytes, as nothing in the bytes names a field. Where an
 * argument is optional, its presence is itself the information. Output is written while reading,
 * so it counts only when the Status is ok.
 */
#include "link/dlp_requests.h"

#include <algorithm>
#include <cerrno>

#include "link/dlp_fields.h"
#include "link/link_text.h"

namespace talvo {

namespace {

// The fixed parts of a database-list entry and of a card-information entry, each led by a
// size byte that counts the whole entry.
constexpr std::size_t kDbInfoFixedSize = 44;
// Size byte, card number, two-byte version, eight-byte date, three 32-bit sizes and two length
// bytes: 1 + 1 + 2 + 8 + 12 + 2 = 26.
constexpr std::size_t kCardInfoFixedSize = 26;
// Zero bytes sent after the two database counts of a storage response; the parser here does not
// read them.
constexpr std::size_t kStorageExtraPadding = 16;
// The one bit of the id-list flags that the parser keeps.
constexpr std::uint8_t kRecordIdListSorted = 0x80;

// Adds the function id to the reason, so a failure deep in a shared helper still tells which
// message was being read.
Status malformed(const char* what, DlpFunction function, std::string reason) {
    return Status::with_reason(
        "decode", what,
        "function " + hex_byte(static_cast<unsigned>(function)) + ": " + std::move(reason), EPROTO);
}

// A request with an empty argument list, for functions that need nothing beyond their id.
DlpRequest make(DlpFunction function) {
    return DlpRequest{function, {}};
}

// Takes over the writer's bytes as the single argument. The id matters to requests that tell two
// variants apart by which argument is present.
DlpRequest make(DlpFunction function, DlpFieldWriter&& fields,
                std::uint8_t id = kDlpFirstArgument) {
    DlpRequest request{function, {}};
    request.arguments.push_back(std::move(fields).argument(id));
    return request;
}

// The usual response: a single argument with the first id. Callers with a second argument append
// it to this list.
std::vector<DlpArgument> one(DlpFieldWriter&& fields) {
    std::vector<DlpArgument> arguments;
    arguments.push_back(std::move(fields).argument());
    return arguments;
}

// The failure is filed under the function the caller expected, and the reason gives the one that
// came.
Status check_function(const DlpRequest& request, DlpFunction expected) {
    if (request.function != expected) {
        return malformed("DLP request", expected,
                         "the request is " + hex_byte(static_cast<unsigned>(request.function)));
    }
    return Status::ok();
}

// Finds argument id of a request or response (of function) or fails saying it is missing.
Status need(const char* what, DlpFunction function, std::span<const DlpArgument> arguments,
            std::uint8_t id, const DlpArgument*& found) {
    found = dlp_find_argument(arguments, id);
    if (found == nullptr) {
        return malformed(what, function, "argument " + hex_byte(id) + " is missing");
    }
    return Status::ok();
}

// One check after the reads is enough because the reader's failure is sticky. Bytes left over
// after the last field are accepted, so a longer argument still parses.
Status finish(const char* what, DlpFunction function, const DlpFieldReader& reader,
              std::uint8_t id) {
    if (reader.failed()) {
        return malformed(what, function, "argument " + hex_byte(id) + " ends before its fields do");
    }
    return Status::ok();
}

// Reads the one argument (id) of a request of the expected function with read().
template <typename Read>
Status parse_request(const DlpRequest& request, DlpFunction function, std::uint8_t id, Read read) {
    // The function is checked before the argument is looked up, so a wrong request is reported as
    // such and not as one with a missing argument.
    if (Status ok = check_function(request, function); !ok) {
        return ok;
    }
    const DlpArgument* argument = nullptr;
    if (Status ok = need("DLP request", function, request.arguments, id, argument); !ok) {
        return ok;
    }
    // Borrows the bytes held by request, which stays alive for the whole call.
    DlpFieldReader reader(argument->data);
    read(reader);
    return finish("DLP request", function, reader, id);
}

// The counterpart for responses. It uses response.function for messages only and does not look at
// response.error, so callers should deal with an error code first: an error response without
// arguments would fail here as missing one.
template <typename Read>
Status parse_response(const DlpResponse& response, std::uint8_t id, Read read) {
    const DlpArgument* argument = nullptr;
    if (Status ok = need("DLP response", response.function, response.arguments, id, argument);
        !ok) {
        return ok;
    }
    DlpFieldReader reader(argument->data);
    read(reader);
    return finish("DLP response", response.function, reader, id);
}

// Looks at the function id alone; arguments that came along are ignored.
Status parse_empty(const DlpRequest& request, DlpFunction function) {
    return check_function(request, function);
}

// A one-byte argument holding the database handle, shared by the requests that act on an open
// database.
DlpRequest handle_only(DlpFunction function, std::uint8_t handle) {
    DlpFieldWriter w;
    w.u8(handle);
    return make(function, std::move(w));
}

// Six bytes shared by the app-block and sort-block reads: handle, pad, offset, length. Handle 1
// read from the start to the end is 01 00 00 00 ff ff.
DlpRequest block_request(DlpFunction function, std::uint8_t handle, std::uint16_t offset,
                         std::uint16_t max_length) {
    DlpFieldWriter w;
    w.u8(handle);
    w.u8(0);
    w.u16(offset);
    w.u16(max_length);
    return make(function, std::move(w));
}

// A database's information as ReadDBList and FindDB give it: a size byte counting the
// whole entry, the fixed fields, the name.
void write_db_info(DlpFieldWriter& w, const DlpDbInfo& db) {
    // Counts itself, the fixed fields, the name and its NUL. A seven-letter name gives 44 + 7 + 1
    // = 52, and the next entry of a list starts 52 bytes further on.
    w.u8(static_cast<std::uint8_t>(kDbInfoFixedSize + db.name.size() + 1));
    w.u8(db.misc_flags);
    w.u16(db.attributes);
    w.u32(db.type);
    w.u32(db.creator);
    w.u16(db.version);
    w.u32(db.modification_number);
    w.date(db.created);
    w.date(db.modified);
    w.date(db.backed_up);
    w.u16(db.index);
    w.c_string(db.name);
}

// The fields after the size byte.
DlpDbInfo read_db_info_fields(DlpFieldReader& e) {
    // Must follow write_db_info field by field. The caller consumes the size byte first and
    // decides how far the reader may go; failures stay in that reader for the caller to check.
    DlpDbInfo db;
    db.misc_flags = e.u8();
    db.attributes = e.u16();
    db.type = e.u32();
    db.creator = e.u32();
    db.version = e.u16();
    db.modification_number = e.u32();
    db.created = e.date();
    db.modified = e.date();
    db.backed_up = e.date();
    db.index = e.u16();
    db.name = e.c_string();
    return db;
}

DlpRequest write_block_request(DlpFunction function, std::uint8_t handle,
                               const std::vector<unsigned char>& data) {
    DlpFieldWriter w;
    w.u8(handle);
    w.u8(0);
    // Without the minimum the cast would wrap, and a block of 65536 bytes would announce a size of
    // 0.
    w.u16(static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), 0xffff)));
    w.bytes(data);
    return make(function, std::move(w));
}

// A block's size, then as many bytes (more are not part of the block).
Status parse_write_block(const DlpRequest& request, DlpFunction function, std::uint8_t& handle,
                         std::vector<unsigned char>& data) {
    return parse_request(request, function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        handle = r.u8();
        r.skip(1);
        // The size is taken first and then as many bytes. If the size itself is cut off, the
        // sticky failure makes bytes() return nothing.
        data = r.bytes(r.u16());
    });
}

}  // namespace

// ---- Requests ----

DlpRequest dlp_request(const DlpReadSysInfoRequest& f) {
    DlpFieldWriter w;
    w.u16(f.host_major);
    w.u16(f.host_minor);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpReadSysInfoRequest& out) {
    // out.function is the expected id here and in the other parsers: it is compared, not filled
    // in. The check comes first because the missing-argument case below returns ok without going
    // through parse_request.
    if (Status ok = check_function(request, out.function); !ok) {
        return ok;
    }
    // Desktops before DLP 1.2 send no version.
    out.host_major = out.host_minor = 0;
    // Leaves the version at 0.0, which is how a caller can tell that none was sent.
    if (dlp_find_argument(request.arguments, kDlpFirstArgument) == nullptr) {
        return Status::ok();
    }
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.host_major = r.u16();
        out.host_minor = r.u16();
    });
}

DlpRequest dlp_request(const DlpReadUserInfoRequest& f) {
    return make(f.function);
}
Status dlp_parse(const DlpRequest& request, DlpReadUserInfoRequest& out) {
    return parse_empty(request, out.function);
}

DlpRequest dlp_request(const DlpWriteUserInfoRequest& f) {
    // The modify bits, the kDlpUserModify values, say which fields are to be set, yet the layout
    // is fixed and the others are sent too.
    DlpFieldWriter w;
    w.u32(f.user_id);
    w.u32(f.viewer_id);
    w.u32(f.last_sync_pc);
    w.date(f.last_sync);
    w.u8(f.modify);
    // The length includes the NUL: the name abc is sent as 04 61 62 63 00.
    w.u8(static_cast<std::uint8_t>(f.user_name.size() + 1));
    w.c_string(f.user_name);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpWriteUserInfoRequest& out) {
    // The name ends at its NUL, so the length byte before it is passed over unchecked.
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.user_id = r.u32();
        out.viewer_id = r.u32();
        out.last_sync_pc = r.u32();
        out.last_sync = r.date();
        out.modify = r.u8();
        r.skip(1);  // the name's length, its NUL included
        out.user_name = r.c_string();
    });
}

DlpRequest dlp_request(const DlpReadStorageInfoRequest& f) {
    DlpFieldWriter w;
    w.u8(f.card);
    w.u8(0);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpReadStorageInfoRequest& out) {
    // Stops after the card number; the pad byte that dlp_request adds is not required to be there.
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.card = r.u8(); });
}

DlpRequest dlp_request(const DlpReadDbListRequest& f) {
    // Four bytes: the kDlpDbList bits that choose the databases, the card, and the index to start
    // listing from.
    DlpFieldWriter w;
    w.u8(f.flags);
    w.u8(f.card);
    w.u16(f.start);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpReadDbListRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.flags = r.u8();
        out.card = r.u8();
        out.start = r.u16();
    });
}

DlpRequest dlp_request(const DlpOpenDbRequest& f) {
    // The name comes last because it has no length field; its NUL ends it. The mode holds the
    // kDlpOpen bits.
    DlpFieldWriter w;
    w.u8(f.card);
    w.u8(f.mode);
    w.c_string(f.name);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpOpenDbRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.card = r.u8();
        out.mode = r.u8();
        out.name = r.c_string();
    });
}

DlpRequest dlp_request(const DlpCreateDbRequest& f) {
    // The creator precedes the type here, while a database entry in write_db_info has them the
    // other way round. The pad after the card puts the attributes at offset 10.
    DlpFieldWriter w;
    w.u32(f.creator);
    w.u32(f.type);
    w.u8(f.card);
    w.u8(0);
    w.u16(f.attributes);
    w.u16(f.version);
    w.c_string(f.name);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpCreateDbRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.creator = r.u32();
        out.type = r.u32();
        out.card = r.u8();
        r.skip(1);
        out.attributes = r.u16();
        out.version = r.u16();
        out.name = r.c_string();
    });
}

DlpRequest dlp_request(const DlpCloseDbRequest& f) {
    // Closing all databases is expressed by an empty second argument: its presence says everything
    // and no handle is sent.
    if (f.all) {
        return make(f.function, DlpFieldWriter(), kDlpSecondArgument);
    }
    return handle_only(f.function, f.handle);
}
Status dlp_parse(const DlpRequest& request, DlpCloseDbRequest& out) {
    if (Status ok = check_function(request, out.function); !ok) {
        return ok;
    }
    // If both arguments are present, closing all wins and the handle is not read. Clearing the
    // handle keeps an old value in a reused out from surviving.
    out.all = dlp_find_argument(request.arguments, kDlpSecondArgument) != nullptr;
    out.handle = 0;
    if (out.all) {
        return Status::ok();
    }
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.handle = r.u8(); });
}

DlpRequest dlp_request(const DlpDeleteDbRequest& f) {
    // Card, pad and name; the parser has to skip the pad or the name would appear empty.
    DlpFieldWriter w;
    w.u8(f.card);
    w.u8(0);
    w.c_string(f.name);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpDeleteDbRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.card = r.u8();
        r.skip(1);
        out.name = r.c_string();
    });
}

DlpRequest dlp_request(const DlpReadOpenDbInfoRequest& f) {
    // The answer to this request is a DlpOpenDbInfo, which carries the record count.
    return handle_only(f.function, f.handle);
}
Status dlp_parse(const DlpRequest& request, DlpReadOpenDbInfoRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.handle = r.u8(); });
}

// By id the first argument carries the id; by index the second carries the index.
DlpRequest dlp_request(const DlpReadRecordRequest& f) {
    // The 32-bit id or the 16-bit index sits in the same place, so the argument has ten bytes by
    // id and eight by index. The argument id is what tells the parser which of them it has.
    DlpFieldWriter w;
    w.u8(f.handle);
    w.u8(0);
    if (f.by_id) {
        w.u32(f.id);
    } else {
        w.u16(f.index);
    }
    w.u16(f.offset);
    w.u16(f.max_length);
    return make(f.function, std::move(w), f.by_id ? kDlpFirstArgument : kDlpSecondArgument);
}
Status dlp_parse(const DlpRequest& request, DlpReadRecordRequest& out) {
    // Decides the layout before reading. By id wins if both arguments are present; with neither,
    // the index form is tried and the failure names argument 0x21.
    out.by_id = dlp_find_argument(request.arguments, kDlpFirstArgument) != nullptr;
    // The selector that was not sent reads as 0 rather than as a leftover from an earlier parse.
    out.id = 0;
    out.index = 0;
    return parse_request(request, out.function, out.by_id ? kDlpFirstArgument : kDlpSecondArgument,
                         [&](DlpFieldReader& r) {
                             out.handle = r.u8();
                             r.skip(1);
                             if (out.by_id) {
                                 out.id = r.u32();
                             } else {
                                 out.index = r.u16();
                             }
                             out.offset = r.u16();
                             out.max_length = r.u16();
                         });
}

DlpRequest dlp_request(const DlpReadNextModifiedRecRequest& f) {
    // Carries no position: the request names the database handle and nothing else.
    return handle_only(f.function, f.handle);
}
Status dlp_parse(const DlpRequest& request, DlpReadNextModifiedRecRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.handle = r.u8(); });
}

DlpRequest dlp_request(const DlpWriteRecordRequest& f) {
    // Eight fixed bytes, then the record. Its length is not sent as a field; it is the argument's
    // length less 8, which is why the data must stay last.
    DlpFieldWriter w;
    w.u8(f.handle);
    w.u8(kDlpWriteRecordData);
    w.u32(f.id);
    w.u8(f.attributes);
    w.u8(f.category);
    w.bytes(f.data);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpWriteRecordRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.handle = r.u8();
        // The flags byte is passed over, and whatever follows the fixed fields is taken as record
        // data, possibly none.
        r.skip(1);
        out.id = r.u32();
        out.attributes = r.u8();
        out.category = r.u8();
        out.data = r.rest();
    });
}

DlpRequest dlp_request(const DlpDeleteRecordRequest& f) {
    DlpFieldWriter w;
    w.u8(f.handle);
    w.u8(f.all ? kDlpDeleteAll : kDlpDeleteById);
    // The id field is sent even when it has no use, so that the argument keeps its six bytes in
    // both cases.
    w.u32(f.all ? 0 : f.id);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpDeleteRecordRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.handle = r.u8();
        // Tests one bit and ignores the others. When it is set, the id that follows is still read
        // but selects nothing.
        out.all = (r.u8() & kDlpDeleteAll) != 0;
        out.id = r.u32();
    });
}

DlpRequest dlp_request(const DlpResetSyncFlagsRequest& f) {
    return handle_only(f.function, f.handle);
}
Status dlp_parse(const DlpRequest& request, DlpResetSyncFlagsRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.handle = r.u8(); });
}

DlpRequest dlp_request(const DlpAddSyncLogEntryRequest& f) {
    DlpFieldWriter w;
    // An empty text is still one byte, the NUL, and so satisfies the parser.
    w.c_string(f.text);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpAddSyncLogEntryRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.text = r.c_string(); });
}

DlpRequest dlp_request(const DlpOpenConduitRequest& f) {
    return make(f.function);
}
Status dlp_parse(const DlpRequest& request, DlpOpenConduitRequest& out) {
    return parse_empty(request, out.function);
}

DlpRequest dlp_request(const DlpEndOfSyncRequest& f) {
    DlpFieldWriter w;
    // One of the kDlpEnd values, sent as 16 bits; it is not checked against that list on either
    // side.
    w.u16(f.status);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpEndOfSyncRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.status = r.u16(); });
}

DlpRequest dlp_request(const DlpReadRecordIdListRequest& f) {
    // Asks for up to max_count ids from position start. The flags go out as given, while the
    // parser reduces them to the sorted bit.
    DlpFieldWriter w;
    w.u8(f.handle);
    w.u8(f.flags);
    w.u16(f.start);
    w.u16(f.max_count);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpReadRecordIdListRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.handle = r.u8();
        // Drops the other bits: a flags byte of 0x81 is stored as 0x80.
        out.flags = r.u8() & kRecordIdListSorted;
        out.start = r.u16();
        out.max_count = r.u16();
    });
}

DlpRequest dlp_request(const DlpReadAppBlockRequest& f) {
    return block_request(f.function, f.handle, f.offset, f.max_length);
}
Status dlp_parse(const DlpRequest& request, DlpReadAppBlockRequest& out) {
    // Mirrors block_request; the pad must be skipped or the offset would be read one byte early.
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.handle = r.u8();
        r.skip(1);
        out.offset = r.u16();
        out.max_length = r.u16();
    });
}

DlpRequest dlp_request(const DlpReadSortBlockRequest& f) {
    return block_request(f.function, f.handle, f.offset, f.max_length);
}
Status dlp_parse(const DlpRequest& request, DlpReadSortBlockRequest& out) {
    // Same layout as the app-block read; the function id alone tells the two requests apart.
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.handle = r.u8();
        r.skip(1);
        out.offset = r.u16();
        out.max_length = r.u16();
    });
}

// The block's size, then its bytes.
DlpRequest dlp_request(const DlpWriteAppBlockRequest& f) {
    return write_block_request(f.function, f.handle, f.data);
}
Status dlp_parse(const DlpRequest& request, DlpWriteAppBlockRequest& out) {
    // The checks and the layout are in parse_write_block, so app and sort blocks cannot drift
    // apart.
    return parse_write_block(request, out.function, out.handle, out.data);
}

DlpRequest dlp_request(const DlpWriteSortBlockRequest& f) {
    return write_block_request(f.function, f.handle, f.data);
}
Status dlp_parse(const DlpRequest& request, DlpWriteSortBlockRequest& out) {
    return parse_write_block(request, out.function, out.handle, out.data);
}

DlpRequest dlp_request(const DlpCleanUpDatabaseRequest& f) {
    return handle_only(f.function, f.handle);
}
Status dlp_parse(const DlpRequest& request, DlpCleanUpDatabaseRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.handle = r.u8(); });
}

DlpRequest dlp_request(const DlpResetRecordIndexRequest& f) {
    return handle_only(f.function, f.handle);
}
Status dlp_parse(const DlpRequest& request, DlpResetRecordIndexRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.handle = r.u8(); });
}

// By name the first argument carries the card and name; by handle the second the handle.
DlpRequest dlp_request(const DlpFindDbRequest& f) {
    // The options lead in both variants; after them come card and name, or a single handle byte.
    DlpFieldWriter w;
    w.u8(f.options);
    if (f.by_handle) {
        w.u8(f.handle);
        return make(f.function, std::move(w), kDlpSecondArgument);
    }
    w.u8(f.card);
    w.c_string(f.name);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpFindDbRequest& out) {
    if (Status ok = check_function(request, out.function); !ok) {
        return ok;
    }
    // The handle is used only when the first argument is absent. With neither present this is
    // false, and the failure below names argument 0x20.
    out.by_handle = dlp_find_argument(request.arguments, kDlpFirstArgument) == nullptr &&
                    dlp_find_argument(request.arguments, kDlpSecondArgument) != nullptr;
    // Clears the fields of both variants, since only one set is read below.
    out.card = out.handle = 0;
    out.name.clear();
    if (out.by_handle) {
        return parse_request(request, out.function, kDlpSecondArgument, [&](DlpFieldReader& r) {
            out.options = r.u8();
            out.handle = r.u8();
        });
    }
    return parse_request(request, out.function, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.options = r.u8();
        out.card = r.u8();
        out.name = r.c_string();
    });
}

DlpRequest dlp_request(const DlpGetSysDateTimeRequest& f) {
    return make(f.function);
}
Status dlp_parse(const DlpRequest& request, DlpGetSysDateTimeRequest& out) {
    return parse_empty(request, out.function);
}

DlpRequest dlp_request(const DlpSetSysDateTimeRequest& f) {
    // The whole argument is the eight-byte date form that DlpFieldWriter::date produces.
    DlpFieldWriter w;
    w.date(f.time);
    return make(f.function, std::move(w));
}
Status dlp_parse(const DlpRequest& request, DlpSetSysDateTimeRequest& out) {
    return parse_request(request, out.function, kDlpFirstArgument,
                         [&](DlpFieldReader& r) { out.time = r.date(); });
}

// ---- Responses ----

std::vector<DlpArgument> dlp_response_arguments(const DlpFoundDb& f) {
    // Holds none, one or both arguments. With neither flag set the list is empty, and the parser
    // accepts that as a database found without details.
    std::vector<DlpArgument> arguments;
    if (f.has_info) {
        DlpFieldWriter w;
        // Ten bytes ahead of the entry: card, pad and two 32-bit values.
        w.u8(f.card);
        w.u8(0);
        w.u32(f.local_id);
        w.u32(f.open_ref);
        write_db_info(w, f.info);
        arguments.push_back(std::move(w).argument());
    }
    if (f.has_sizes) {
        DlpFieldWriter w;
        w.u32(f.record_count);
        w.u32(f.total_bytes);
        w.u32(f.data_bytes);
        w.u32(f.app_block_size);
        w.u32(f.sort_block_size);
        w.u32(f.max_record_size);
        arguments.push_back(std::move(w).argument(kDlpSecondArgument));
    }
    return arguments;
}
Status dlp_parse(const DlpResponse& response, DlpFoundDb& out) {
    // Starts from defaults, so the fields of an argument that did not come keep no earlier values.
    out = DlpFoundDb{};
    out.has_info = dlp_find_argument(response.arguments, kDlpFirstArgument) != nullptr;
    out.has_sizes = dlp_find_argument(response.arguments, kDlpSecondArgument) != nullptr;
    if (out.has_info) {
        Status info = parse_response(response, kDlpFirstArgument, [&](DlpFieldReader& r) {
            out.card = r.u8();
            r.skip(1);
            out.local_id = r.u32();
            out.open_ref = r.u32();
            r.skip(1);  // the information's size
            out.info = read_db_info_fields(r);
        });
        // Stops here so that a good second argument cannot hide a bad first one.
        if (!info) {
            return info;
        }
    }
    if (!out.has_sizes) {
        return Status::ok();
    }
    return parse_response(response, kDlpSecondArgument, [&](DlpFieldReader& r) {
        out.record_count = r.u32();
        out.total_bytes = r.u32();
        out.data_bytes = r.u32();
        out.app_block_size = r.u32();
        out.sort_block_size = r.u32();
        out.max_record_size = r.u32();
    });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpSysDateTime& f) {
    DlpFieldWriter w;
    w.date(f.time);
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpSysDateTime& out) {
    return parse_response(response, kDlpFirstArgument,
                          [&](DlpFieldReader& r) { out.time = r.date(); });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpSysInfo& f) {
    DlpFieldWriter w;
    w.u32(f.rom_version);
    w.u32(f.locale);
    // A pad byte ahead of the product id's length; the parser skips it.
    w.u8(0);
    w.u8(static_cast<std::uint8_t>(f.product_id.size()));
    w.bytes(std::span(f.product_id).first(std::min<std::size_t>(f.product_id.size(), 0xff)));
    std::vector<DlpArgument> arguments = one(std::move(w));
    // The version fields go into a second argument of twelve bytes, which is left out altogether
    // when there are none.
    if (f.has_versions) {
        DlpFieldWriter v;
        v.u16(f.dlp_major);
        v.u16(f.dlp_minor);
        v.u16(f.compat_major);
        v.u16(f.compat_minor);
        v.u32(f.max_record_size);
        arguments.push_back(std::move(v).argument(kDlpSecondArgument));
    }
    return arguments;
}
Status dlp_parse(const DlpResponse& response, DlpSysInfo& out) {
    Status first = parse_response(response, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.rom_version = r.u32();
        out.locale = r.u32();
        r.skip(1);
        // The length byte is consumed before the bytes it counts; 04 takes the next four, and 00
        // gives an empty id.
        out.product_id = r.bytes(r.u8());
    });
    if (!first) {
        return first;
    }
    // The second argument may be missing without that being a failure; the version fields are then
    // zeroed so that a reused out does not mislead.
    out.has_versions = dlp_find_argument(response.arguments, kDlpSecondArgument) != nullptr;
    if (!out.has_versions) {
        out.dlp_major = out.dlp_minor = out.compat_major = out.compat_minor = 0;
        out.max_record_size = 0;
        return Status::ok();
    }
    return parse_response(response, kDlpSecondArgument, [&](DlpFieldReader& r) {
        out.dlp_major = r.u16();
        out.dlp_minor = r.u16();
        out.compat_major = r.u16();
        out.compat_minor = r.u16();
        out.max_record_size = r.u32();
    });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpUserInfo& f) {
    DlpFieldWriter w;
    w.u32(f.user_id);
    w.u32(f.viewer_id);
    w.u32(f.last_sync_pc);
    w.date(f.successful_sync);
    w.date(f.last_sync);
    // An empty name is sent as length 0 with no NUL at all. The name abc has length 4, its NUL
    // counted.
    w.u8(f.user_name.empty() ? 0 : static_cast<std::uint8_t>(f.user_name.size() + 1));
    w.u8(static_cast<std::uint8_t>(f.password.size()));
    if (!f.user_name.empty()) {
        w.c_string(f.user_name);
    }
    w.bytes(f.password);
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpUserInfo& out) {
    return parse_response(response, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.user_id = r.u32();
        out.viewer_id = r.u32();
        out.last_sync_pc = r.u32();
        out.successful_sync = r.date();
        out.last_sync = r.date();
        // Both lengths stand before both strings, so they must be read first. The bytes 04 02 mean
        // a four-byte name followed by a two-byte password.
        const std::uint8_t name_size = r.u8();
        const std::uint8_t password_size = r.u8();
        out.user_name = r.text(name_size);
        // text() returns the counted bytes with the NUL among them; one trailing NUL is removed,
        // and a name without one is accepted as it is.
        if (!out.user_name.empty() && out.user_name.back() == '\0') {
            out.user_name.pop_back();
        }
        out.password = r.bytes(password_size);
    });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpStorageInfo& f) {
    DlpFieldWriter w;
    // A four-byte head of last card, more flag, pad and entry count, followed by the entries back
    // to back.
    w.u8(f.last_card);
    w.u8(f.more ? 1 : 0);
    w.u8(0);
    w.u8(static_cast<std::uint8_t>(f.cards.size()));
    for (const DlpCardInfo& card : f.cards) {
        std::size_t size = kCardInfoFixedSize + card.name.size() + card.manufacturer.size();
        // Entries are brought to an even length, and the size byte counts the pad. A 4-letter name
        // and a 3-letter manufacturer give 26 + 7 = 33, sent as 34 with one zero at the end.
        const bool pad = size % 2 != 0;
        w.u8(static_cast<std::uint8_t>(size + (pad ? 1 : 0)));
        w.u8(card.card);
        w.u16(card.version);
        w.date(card.created);
        w.u32(card.rom_size);
        w.u32(card.ram_size);
        w.u32(card.free_ram);
        w.u8(static_cast<std::uint8_t>(card.name.size()));
        w.u8(static_cast<std::uint8_t>(card.manufacturer.size()));
        w.text(card.name);
        w.text(card.manufacturer);
        if (pad) {
            w.u8(0);
        }
    }
    std::vector<DlpArgument> arguments = one(std::move(w));
    if (f.has_db_counts) {
        DlpFieldWriter counts;
        counts.u16(f.rom_db_count);
        counts.u16(f.ram_db_count);
        counts.bytes(std::vector<unsigned char>(kStorageExtraPadding, 0));
        arguments.push_back(std::move(counts).argument(kDlpSecondArgument));
    }
    return arguments;
}
Status dlp_parse(const DlpResponse& response, DlpStorageInfo& out) {
    // Each entry has a reader of its own whose failure the outer reader cannot see, so it is
    // carried out of the lambda in this flag.
    bool bad_entry = false;
    Status first = parse_response(response, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.last_card = r.u8();
        out.more = r.u8() != 0;
        r.skip(1);
        const std::uint8_t count = r.u8();
        out.cards.clear();
        for (std::uint8_t i = 0; i < count && !r.failed() && !bad_entry; ++i) {
            const std::uint8_t size = r.u8();
            // Also keeps size - 1u below from wrapping to a huge count when size is 0.
            if (size < kCardInfoFixedSize) {
                bad_entry = true;
                break;
            }
            // One less because the size byte is already consumed: a size of 34 takes 33 bytes.
            // Cutting the entry out keeps its strings from running into the next one and steps
            // over a pad byte.
            std::vector<unsigned char> entry = r.bytes(size - 1u);
            DlpFieldReader e(entry);
            DlpCardInfo card;
            card.card = e.u8();
            card.version = e.u16();
            card.created = e.date();
            card.rom_size = e.u32();
            card.ram_size = e.u32();
            card.free_ram = e.u32();
            const std::uint8_t name_size = e.u8();
            const std::uint8_t maker_size = e.u8();
            card.name = e.text(name_size);
            card.manufacturer = e.text(maker_size);
            // The entry is stored even when it fails, but the loop then ends and the caller gets
            // an error.
            bad_entry = e.failed();
            out.cards.push_back(std::move(card));
        }
    });
    // Comes before the bad_entry test: when the argument itself runs out, the size reads as 0 and
    // sets the flag too, and the short argument is the truer reason.
    if (!first) {
        return first;
    }
    if (bad_entry) {
        return malformed("DLP response", response.function,
                         "a card entry is larger than its size says");
    }
    // The counts are optional; without the second argument they are reported as 0 and
    // has_db_counts is false.
    out.has_db_counts = dlp_find_argument(response.arguments, kDlpSecondArgument) != nullptr;
    out.rom_db_count = out.ram_db_count = 0;
    if (!out.has_db_counts) {
        return Status::ok();
    }
    return parse_response(response, kDlpSecondArgument, [&](DlpFieldReader& r) {
        out.rom_db_count = r.u16();
        out.ram_db_count = r.u16();
    });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpDbList& f) {
    // Two bytes of last index, then flags and count; the entries follow without separators and are
    // told apart by their size bytes.
    DlpFieldWriter w;
    w.u16(f.last_index);
    w.u8(f.flags);
    w.u8(static_cast<std::uint8_t>(f.databases.size()));
    for (const DlpDbInfo& db : f.databases) {
        write_db_info(w, db);
    }
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpDbList& out) {
    bool bad_entry = false;
    Status parsed = parse_response(response, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.last_index = r.u16();
        out.flags = r.u8();
        const std::uint8_t count = r.u8();
        out.databases.clear();
        for (std::uint8_t i = 0; i < count && !r.failed() && !bad_entry; ++i) {
            const std::uint8_t size = r.u8();
            // An equal size is refused too, because even an empty name needs its NUL: the smallest
            // entry has 45 bytes.
            if (size <= kDbInfoFixedSize) {
                bad_entry = true;
                break;
            }
            // Limits the name to its own entry and lands the outer reader on the next size byte,
            // even if the entry has bytes after the name.
            std::vector<unsigned char> entry = r.bytes(size - 1u);
            DlpFieldReader e(entry);
            DlpDbInfo db = read_db_info_fields(e);
            bad_entry = e.failed();
            out.databases.push_back(std::move(db));
        }
    });
    // An argument that ended early is reported first; the flag matters only when the outer read
    // went well.
    if (parsed && bad_entry) {
        return malformed("DLP response", response.function,
                         "a database entry does not hold its fields");
    }
    return parsed;
}

std::vector<DlpArgument> dlp_response_arguments(const DlpDbHandle& f) {
    // The handle is the whole answer, and later requests on the open database send it back as
    // their first byte.
    DlpFieldWriter w;
    w.u8(f.handle);
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpDbHandle& out) {
    return parse_response(response, kDlpFirstArgument,
                          [&](DlpFieldReader& r) { out.handle = r.u8(); });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpOpenDbInfo& f) {
    DlpFieldWriter w;
    w.u16(f.record_count);
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpOpenDbInfo& out) {
    return parse_response(response, kDlpFirstArgument,
                          [&](DlpFieldReader& r) { out.record_count = r.u16(); });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpRecord& f) {
    // Ten fixed bytes, then the data.
    DlpFieldWriter w;
    w.u32(f.id);
    w.u16(f.index);
    // Held at 65535 because a plain cast would wrap; the parser goes by the argument's length
    // instead of this field.
    w.u16(static_cast<std::uint16_t>(std::min<std::size_t>(f.data.size(), 0xffff)));
    w.u8(f.attributes);
    w.u8(f.category);
    w.bytes(f.data);
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpRecord& out) {
    return parse_response(response, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.id = r.u32();
        out.index = r.u16();
        r.skip(2);  // the record's size: the argument's rest is its data
        out.attributes = r.u8();
        out.category = r.u8();
        out.data = r.rest();
    });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpWrittenRecord& f) {
    // Returns just the id of the record that was written.
    DlpFieldWriter w;
    w.u32(f.id);
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpWrittenRecord& out) {
    return parse_response(response, kDlpFirstArgument,
                          [&](DlpFieldReader& r) { out.id = r.u32(); });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpRecordIdList& f) {
    DlpFieldWriter w;
    w.u16(static_cast<std::uint16_t>(f.ids.size()));
    for (std::uint32_t id : f.ids) {
        w.u32(id);
    }
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpRecordIdList& out) {
    return parse_response(response, kDlpFirstArgument, [&](DlpFieldReader& r) {
        const std::uint16_t count = r.u16();
        out.ids.clear();
        // Checked before reserving, so a false count costs no memory. A count of 10 needs 40
        // bytes; with 12 left, the skip fails, and finish() turns that into an error after the
        // lambda returns.
        if (std::size_t{count} * 4 > r.left()) {
            r.skip(std::size_t{count} * 4);  // marks the argument short
            return;
        }
        out.ids.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            out.ids.push_back(r.u32());
        }
    });
}

std::vector<DlpArgument> dlp_response_arguments(const DlpBlock& f) {
    DlpFieldWriter w;
    // The size is the caller's own value and is not derived from data. The parser likewise returns
    // both without comparing them.
    w.u16(f.size);
    w.bytes(f.data);
    return one(std::move(w));
}
Status dlp_parse(const DlpResponse& response, DlpBlock& out) {
    return parse_response(response, kDlpFirstArgument, [&](DlpFieldReader& r) {
        out.size = r.u16();
        out.data = r.rest();
    });
}

}  // namespace talvo
