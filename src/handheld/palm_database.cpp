/*
 * Converts between the big-endian bytes of a record database file and a PalmDatabase in memory.
 * Reading loads the file up to a size limit and passes the bytes to parse_palm_database(); writing
 * builds all the bytes with serialize_palm_database() before the file is touched. The format
 * stores where each block begins but not its length, so both directions depend on the blocks
 * standing in one fixed order. The parser and serializer report problems without a path, and the
 * file functions wrap them with one.
 */
#include "handheld/palm_database.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "base/big_endian.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"
#include "platform/unique_file.h"

namespace talvo {
namespace {

// Header field offsets.
constexpr std::size_t kAttributesAt = 32;
constexpr std::size_t kVersionAt = 34;
constexpr std::size_t kCreationAt = 36;
constexpr std::size_t kModificationAt = 40;
constexpr std::size_t kBackupAt = 44;
constexpr std::size_t kModNumberAt = 48;
constexpr std::size_t kAppInfoAt = 52;
constexpr std::size_t kSortInfoAt = 56;
constexpr std::size_t kTypeAt = 60;
constexpr std::size_t kCreatorAt = 64;
constexpr std::size_t kSeedAt = 68;
constexpr std::size_t kNextListAt = 72;
constexpr std::size_t kCountAt = 76;
// The two zero bytes that writers put after the record list.
constexpr std::size_t kListGap = 2;

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

// One block of the file (app-info, sort-info or a record): where its offset was found and
// where it begins; it ends where the next block begins.
struct Block {
    // Goes into error messages, and parse_palm_database() also compares it to tell the app-info
    // block from the sort-info block, so the text there must match.
    std::string what;
    std::uint32_t offset;
};

// What is wrong in the bytes of a database (the caller knows which file they are).
Status malformed(std::string problem) {
    // Operation and path stay empty; read_palm_database() and write_palm_database() take the
    // reason and the error code over into a status that has both.
    return Status::with_reason("", "", std::move(problem), EINVAL);
}

}  // namespace

std::uint32_t palm_time_now() {
    // Added in 64 bits and then cut to the 32 the format stores.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)) +
                                      kPalmEpochOffset);
}

// First gathers and checks the offsets of all blocks, then cuts the data out. out is reset only
// after the header length and the name have passed, and a later failure leaves it partly filled,
// so it is meaningful only when the status is ok.
Status parse_palm_database(std::span<const unsigned char> bytes, PalmDatabase& out) {
    const std::size_t size = bytes.size();
    const unsigned char* p = bytes.data();
    if (size < kPdbHeaderSize) {
        return malformed("the header is short (" + number(size) + " bytes, " +
                         number(kPdbHeaderSize) + " needed)");
    }
    // The search stays within the name field, so an unterminated name cannot run on into the
    // attributes.
    const void* zero = std::memchr(p, 0, kPdbNameSize);
    if (zero == nullptr) {
        return malformed("the name has no terminating zero");
    }
    out = PalmDatabase{};
    out.name.assign(reinterpret_cast<const char*>(p), static_cast<const unsigned char*>(zero) - p);
    out.attributes = get_be16(p + kAttributesAt);
    out.version = get_be16(p + kVersionAt);
    out.creation_date = get_be32(p + kCreationAt);
    out.modification_date = get_be32(p + kModificationAt);
    out.backup_date = get_be32(p + kBackupAt);
    out.modification_number = get_be32(p + kModNumberAt);
    out.type = get_be32(p + kTypeAt);
    out.creator = get_be32(p + kCreatorAt);
    out.unique_id_seed = get_be32(p + kSeedAt);
    // Resource databases lay out their list entries differently, so reading on would yield
    // nonsense.
    if (out.attributes & kPdbResourceDatabase) {
        return malformed("a resource database, not a record database");
    }
    if (get_be32(p + kNextListAt) != 0) {
        return malformed("a chained record list (not supported)");
    }
    const std::size_t count = get_be16(p + kCountAt);
    // The count has 16 bits, so this product cannot overflow. Checking it against the size first
    // is what lets the loop below read every entry.
    const std::size_t list_end = kPdbHeaderSize + count * kPdbRecordEntrySize;
    if (list_end > size) {
        return malformed("the record list runs past the end (" + number(count) + " records need " +
                         number(list_end) + " bytes, the file has " + number(size) + ")");
    }

    std::vector<Block> blocks;
    // An offset of zero means the database has no such block.
    if (std::uint32_t at = get_be32(p + kAppInfoAt); at != 0) {
        blocks.push_back({"the app-info block", at});
    }
    if (std::uint32_t at = get_be32(p + kSortInfoAt); at != 0) {
        blocks.push_back({"the sort-info block", at});
    }
    // Is 0, 1 or 2, depending on which optional blocks exist, and turns a block index into a
    // record index further down.
    const std::size_t first_record_block = blocks.size();
    out.records.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // An entry is four bytes of offset, one of attributes and three of unique id.
        const unsigned char* entry = p + kPdbHeaderSize + i * kPdbRecordEntrySize;
        out.records[i].attributes = entry[4];
        out.records[i].unique_id = get_be24(entry + 5);
        blocks.push_back({"record " + number(i), get_be32(entry)});
    }

    // Starting from the end of the list keeps every block clear of the header and the list. Equal
    // offsets are allowed and make an empty block, as does a last offset equal to the file size.
    // The cutting below relies on these checks for begin never to exceed end.
    std::size_t previous = list_end;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        if (block.offset > size) {
            return malformed(block.what + " begins past the end (offset " + number(block.offset) +
                             ", the file has " + number(size) + " bytes)");
        }
        if (block.offset < previous) {
            return malformed(block.what + " is out of order (offset " + number(block.offset) +
                             ", before " + number(previous) + ")");
        }
        previous = block.offset;
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::size_t begin = blocks[b].offset;
        // With app-info at 96, record 0 at 120 and record 1 at 150 in a file of 200 bytes, the
        // blocks get 24, 30 and 50 bytes.
        std::size_t end = b + 1 < blocks.size() ? blocks[b + 1].offset : size;
        std::vector<unsigned char> data(p + begin, p + end);
        if (b >= first_record_block) {
            out.records[b - first_record_block].data = std::move(data);
        } else if (blocks[b].what == "the app-info block") {
            out.app_info = std::move(data);
        } else {
            out.sort_info = std::move(data);
        }
    }
    return Status::ok();
}

// All checks come before the first change to out, so a failure leaves it as it was. The exact size
// is worked out in advance and the buffer filled in place.
Status serialize_palm_database(const PalmDatabase& db, std::vector<unsigned char>& out) {
    // The field needs room for a terminating zero, and a zero inside the name would cut it short
    // when read back.
    if (db.name.size() >= kPdbNameSize || db.name.find('\0') != std::string::npos) {
        return malformed("the database name \"" + db.name + "\" does not fit the header");
    }
    if (db.records.size() > kPdbMaxRecords) {
        return malformed("more than " + number(kPdbMaxRecords) + " records (" +
                         number(db.records.size()) + ")");
    }
    // Summed in 64 bits so that the limit below is tested on the true total. Once that has passed,
    // each offset fits its 32-bit field.
    std::uint64_t total = kPdbHeaderSize + db.records.size() * kPdbRecordEntrySize + kListGap +
                          db.app_info.size() + db.sort_info.size();
    for (const PalmRecord& record : db.records) {
        if (record.unique_id > kPdbMaxUniqueId) {
            return malformed("unique id " + number(record.unique_id) + " does not fit 24 bits");
        }
        total += record.data.size();
    }
    if (total > 0xFFFFFFFFu) {
        return malformed("the database does not fit 4 GiB");
    }

    // The zero fill does part of the work: it ends the name, marks the record list as unchained,
    // leaves absent blocks at offset 0 and provides the gap after the list.
    out.assign(static_cast<std::size_t>(total), 0);
    unsigned char* p = out.data();
    std::memcpy(p, db.name.data(), db.name.size());
    put_be16(p + kAttributesAt, db.attributes);
    put_be16(p + kVersionAt, db.version);
    put_be32(p + kCreationAt, db.creation_date);
    put_be32(p + kModificationAt, db.modification_date);
    put_be32(p + kBackupAt, db.backup_date);
    put_be32(p + kModNumberAt, db.modification_number);
    put_be32(p + kTypeAt, db.type);
    put_be32(p + kCreatorAt, db.creator);
    put_be32(p + kSeedAt, db.unique_id_seed);
    put_be16(p + kCountAt, static_cast<std::uint16_t>(db.records.size()));

    // Next free position. App-info, sort-info and records are placed in the order the parser
    // insists on.
    std::size_t at = kPdbHeaderSize + db.records.size() * kPdbRecordEntrySize + kListGap;
    auto place_block = [&](const std::vector<unsigned char>& block, std::size_t field) {
        // An empty block leaves its offset at zero and so reads back as absent.
        if (block.empty()) {
            return;
        }
        put_be32(p + field, static_cast<std::uint32_t>(at));
        std::memcpy(p + at, block.data(), block.size());
        at += block.size();
    };
    place_block(db.app_info, kAppInfoAt);
    place_block(db.sort_info, kSortInfoAt);
    for (std::size_t i = 0; i < db.records.size(); ++i) {
        const PalmRecord& record = db.records[i];
        unsigned char* entry = p + kPdbHeaderSize + i * kPdbRecordEntrySize;
        put_be32(entry, static_cast<std::uint32_t>(at));
        entry[4] = record.attributes;
        put_be24(entry + 5, record.unique_id);
        // An empty record still gets an offset, the same as that of the block after it, and the
        // parser gives it back as empty. Only the copy is skipped, as an empty vector may have a
        // null data pointer.
        if (!record.data.empty()) {
            std::memcpy(p + at, record.data.data(), record.data.size());
        }
        at += record.data.size();
    }
    return Status::ok();
}

Status read_palm_database(const std::string& path, PalmDatabase& out) {
    // A FIFO or device must not hold the sync, nor a link lead it out of the handheld.
    UniqueFile file;
    if (Status status = open_regular_file(path, file); !status) {
        // The code is passed on unchanged; only the wording is made plainer for the cases that
        // strerror() would describe poorly.
        int reason = status.error();
        return Status::with_reason("open", path,
                                   reason == EINVAL || reason == EISDIR
                                       ? std::string("not a regular file")
                                   : reason == ELOOP ? std::string("a symbolic link, not followed")
                                                     : std::string(std::strerror(reason)),
                                   reason);
    }
    // Read at most one byte more than the largest file taken, so an oversized file is known
    // without reading it whole.
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t got;
    // The limit is tested after each chunk, so a file of exactly kPdbMaxFileSize passes and at
    // most one chunk beyond it is ever held.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kPdbMaxFileSize) {
            return Status::with_reason(
                "read", path, "larger than " + number(kPdbMaxFileSize >> 20) + " MiB", EFBIG);
        }
    }
    // fread() returns 0 both at the end of the file and on an error. Without this test a failed
    // read would be parsed as a short file.
    if (std::ferror(file.get())) {
        return Status::from_errno("read", path, errno);
    }
    if (Status parsed = parse_palm_database(bytes, out); !parsed) {
        return Status::with_reason("read", path, "not a Palm database: " + parsed.reason(),
                                   parsed.error());
    }
    return Status::ok();
}

Status write_palm_database(const std::string& path, const PalmDatabase& db) {
    std::vector<unsigned char> bytes;
    // A database that cannot be serialized is refused here, leaving any existing file alone.
    if (Status serialized = serialize_palm_database(db, bytes); !serialized) {
        return Status::with_reason("write", path, serialized.reason(), serialized.error());
    }
    // Never through a link: the handheld's folder may hold one to any file.
    return write_whole_file(path, bytes.data(), bytes.size(), FileAccess::usual, true,
                            Links::refuse);
}

// Picks an id above both the seed and the ids in use, and moves the seed past it. With ids 5 and 9
// and seed 3 it returns 10 and leaves 11; with seed 20 it returns 20. No record is added: once ids
// have to be reused, a second call before the caller adds one can return the same id.
std::uint32_t next_unique_id(PalmDatabase& db) {
    std::uint32_t max_used = 0;
    for (const PalmRecord& record : db.records) {
        max_used = std::max(max_used, record.unique_id);
    }
    // In 64 bits, so adding one to the largest 32-bit id does not wrap to 0. The result is at
    // least 1, so 0 is never handed out.
    std::uint64_t id = std::max<std::uint64_t>(db.unique_id_seed, std::uint64_t{max_used} + 1);
    if (id > kPdbMaxUniqueId) {
        // Every id above those in use is spent: take the lowest free one.
        std::unordered_set<std::uint32_t> used;
        for (const PalmRecord& record : db.records) {
            used.insert(record.unique_id);
        }
        // With 1, 2, 4 and the highest id in use, this stops at 3. It relies on there being fewer
        // records than possible ids.
        id = 1;
        while (used.count(static_cast<std::uint32_t>(id)) != 0) {
            ++id;
        }
    }
    // After the highest id the seed lies beyond the limit, which sends the next call to the search
    // above.
    db.unique_id_seed = static_cast<std::uint32_t>(id + 1);
    return static_cast<std::uint32_t>(id);
}

// Takes the most significant byte first, so 0x44415441 gives "DATA". Bytes outside printable ASCII
// stay as '?', and the text is always four characters long.
std::string four_char_text(std::uint32_t code) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(code >> (24 - 8 * i));
        if (c >= 32 && c <= 126) {
            text[i] = static_cast<char>(c);
        }
    }
    return text;
}

}  // namespace talvo
