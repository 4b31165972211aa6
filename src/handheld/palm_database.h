// Palm database files (.pdb): the record-database format of handheld backups and installs.
// A file is a 78-byte header (name, attributes, version, dates counted in seconds from
// 1 January 1904, modification number, app-info and sort-info block offsets, type, creator,
// unique-id seed, record count), one 8-byte entry per record (data offset, attribute byte,
// 3-byte unique id), two zero bytes, the app-info block, the sort-info block and the
// records' data, every number big-endian. PalmDatabase holds one whole database in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace talvo {

inline constexpr std::size_t kPdbHeaderSize = 78;
inline constexpr std::size_t kPdbRecordEntrySize = 8;
inline constexpr std::size_t kPdbNameSize = 32;  // the name and its terminating zero
inline constexpr std::size_t kPdbMaxRecords = 65535;
inline constexpr std::uint32_t kPdbMaxUniqueId = 0xFFFFFF;
// Larger files are refused before they are read: no handheld holds one.
inline constexpr std::size_t kPdbMaxFileSize = 64u << 20;
// Seconds from 1 January 1904 (the handheld's epoch) to 1 January 1970.
inline constexpr std::uint32_t kPalmEpochOffset = 2082844800u;

// Database attribute: a resource database (.prc), whose entries are not records.
inline constexpr std::uint16_t kPdbResourceDatabase = 0x0001;

// Record attribute byte: the high four bits are flags, the low four the category.
inline constexpr std::uint8_t kPdbRecDeleted = 0x80;
inline constexpr std::uint8_t kPdbRecDirty = 0x40;
inline constexpr std::uint8_t kPdbRecBusy = 0x20;
inline constexpr std::uint8_t kPdbRecPrivate = 0x10;
inline constexpr std::uint8_t kPdbRecCategoryMask = 0x0F;

struct PalmRecord {
    std::uint8_t attributes = 0;  // flags and category, as stored
    std::uint32_t unique_id = 0;  // 24 bits
    std::vector<unsigned char> data;
};

struct PalmDatabase {
    std::string name;  // at most 31 bytes, no zero byte
    std::uint16_t attributes = 0;
    std::uint16_t version = 0;
    std::uint32_t creation_date = 0;  // seconds since 1904
    std::uint32_t modification_date = 0;
    std::uint32_t backup_date = 0;
    std::uint32_t modification_number = 0;
    std::uint32_t type = 0;
    std::uint32_t creator = 0;
    std::uint32_t unique_id_seed = 0;      // the next unique id to hand out (see next_unique_id)
    std::vector<unsigned char> app_info;   // kept byte for byte; empty: none
    std::vector<unsigned char> sort_info;  // kept byte for byte; empty: none
    std::vector<PalmRecord> records;
};

// The current time in seconds since 1904.
std::uint32_t palm_time_now();

// Parses the bytes of a whole file. A malformed file (short header, a name without its
// terminating zero, a resource database, a chained record list, a record list past the end,
// block or record offsets out of order or past the end) fails (EINVAL) with what is wrong as
// the reason, no operation or file named; out is then unspecified. Nothing outside bytes is
// read. Blocks and records of length zero are valid; an app-info or sort-info block given the
// offset of the block after it is read as absent.
Status parse_palm_database(std::span<const unsigned char> bytes, PalmDatabase& out);

// The file image of db: header, record list, two zero bytes, app-info, sort-info, records.
// Fails (EINVAL, the reason only) when db cannot be stored (a name of 32 bytes or more or
// holding a zero byte, more than 65535 records, a unique id above 24 bits, a file above
// 4 GiB).
Status serialize_palm_database(const PalmDatabase& db, std::vector<unsigned char>& out);

// Reads and parses the file at path. Fails when the file cannot be opened or read, is larger
// than kPdbMaxFileSize, or is malformed ("read PATH: not a Palm database: ..."). A symbolic
// link at path is not followed, and anything but a regular file (a FIFO, a device) is refused
// at once: "open PATH: not a regular file".
Status read_palm_database(const std::string& path, PalmDatabase& out);

// Writes db to path under a temporary name in the same directory, synced to disk, and
// renames it into place. On failure the file at path is unchanged (ENOSPC: the disk was
// full). A symbolic link, FIFO, device or directory at path is refused, never written
// through.
Status write_palm_database(const std::string& path, const PalmDatabase& db);

// A fresh unique id: the seed, or one above the highest id in use when that is higher, so an
// id once given is not given again while ids last (past 0xFFFFFF, the lowest free id). The
// seed moves past it and is kept in the file.
std::uint32_t next_unique_id(PalmDatabase& db);

// The text of a four-character code ("Vsk1"); bytes outside 32..126 shown as '?'.
std::string four_char_text(std::uint32_t code);

}  // namespace talvo
