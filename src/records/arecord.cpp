/*
 * Keeps a record as one block of memory that serves as its own storage image: a header of 16-bit
 * counts and offsets, then a data area divided into 16-bit integers, bits, three string tables, a
 * string store and a raw store. lay_out fixes that division and the accessors find their place
 * through the header's offsets. Strings are appended to their store and repacked when space runs
 * short; compact trims both stores to what is used. An image from elsewhere enters through
 * assign_image, which has image_problem check counts, offsets and strings before a byte is copied.
 */
#include "records/arecord.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "base/bounded_format.h"
#include "support/alert.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

constexpr std::uint32_t kDefaultInt16s = 64;
constexpr std::uint32_t kDefaultBits = 4096;
constexpr std::uint32_t kDefaultStrs = 1024;
constexpr std::uint32_t kDefaultStrstore = 8192;
constexpr std::size_t kCopyScratchSize = 32000;

// Data size of a shape, in 64 bits so that no 32-bit count wraps.
std::uint64_t shape_data_size(std::uint64_t int16s, std::uint64_t bitwords, std::uint64_t strs,
                              std::uint64_t strstore, std::uint64_t rawstore) {
    // An integer takes 2 bytes, a bitword is one byte, and a string costs 6 bytes for its 2-byte
    // location, length and allocation. The default shape gives 2 * 64 + 512 + 6 * 1024 + 8192 + 0
    // = 14976.
    return 2 * int16s + bitwords + 6 * strs + strstore + rawstore;
}

}  // namespace

Arecord::Arecord() : m_data{} {
    partition(kDefaultInt16s, kDefaultBits, kDefaultStrs, kDefaultStrstore, 0);
    check_assertion_void(data_size() < kDataAreaSize, "Default storage size failure");
}

std::uint32_t Arecord::data_size() const {
    return static_cast<std::uint32_t>(shape_data_size(m_num_int16s.get(), m_num_bitwords.get(),
                                                      m_num_strs.get(), m_strstore_size.get(),
                                                      m_rawstore_size.get()));
}

// Cheaper than clearing the whole data area: changed tells how many leading bytes of it may have
// been written. It must cover all of them, because lay_out writes just the header and a stale byte
// beyond the limit could show up as a value in the default shape.
void Arecord::renew(std::size_t changed) {
    std::memset(m_data, 0, changed < kDataAreaSize ? changed : kDataAreaSize);
    lay_out(kDefaultInt16s, kDefaultBits, kDefaultStrs, kDefaultStrstore, 0);
}

// Changing the shape gives up the content: the old bytes would be read at new offsets, so the
// integers, bits and string tables are zeroed after the header is set.
void Arecord::partition(std::uint32_t numint16s, std::uint32_t numbits, std::uint32_t numstrs,
                        std::uint32_t strstore, std::uint32_t rawstore) {
    lay_out(numint16s, numbits, numstrs, strstore, rawstore);
    clear();
}

void Arecord::lay_out(std::uint32_t numint16s_in, std::uint32_t numbits_in,
                      std::uint32_t numstrs_in, std::uint32_t strstore, std::uint32_t rawstore) {
    Be16 probe;
    probe.set(0x0102);
    // The high byte must come first in memory, because image_problem reads the same fields as
    // big-endian bytes.
    check_assertion_void(reinterpret_cast<const unsigned char*>(&probe)[0] == 0x01,
                         "Endian assumptions wrong");
    check_assertion_void(sizeof(Be16) == 2 && offsetof(Arecord, m_data) == kHeaderSize,
                         "Endian assumptions wrong 2");

    // Raised counts are kept in 64 bits: a count near 2^32 must not wrap to a small shape.
    std::uint64_t numint16s = numint16s_in;
    std::uint64_t numbits = numbits_in;
    std::uint64_t numstrs = numstrs_in;
    // Integers and strings are rounded up to even counts, so 65 integers become 66. Together with
    // whole 4-byte groups of bits, this makes each partition start at a multiple of 4. The two
    // store sizes are not rounded; a caller must pass multiples of 4.
    if (numint16s % 2 != 0) {
        ++numint16s;
    }
    check_assertion_void(numint16s % 2 == 0, "Forbidden partition alignment, numint16s");
    if (numstrs % 2 != 0) {
        ++numstrs;
    }
    check_assertion_void(numstrs % 2 == 0, "Forbidden partition alignment, numstrs");
    check_assertion_void(strstore % 4 == 0, "Forbidden partition alignment, strstore");
    check_assertion_void(rawstore % 4 == 0, "Forbidden partition alignment, rawstore");

    std::uint64_t bitwords = 0;
    if (numbits != 0) {
        // Rounds up to whole groups of 32 bits: 33 gives (33 + 31) / 32 * 32 = 64 bits, or 8
        // bytes. As the bit count must also fit 16 bits, the largest shape accepted below has
        // 65504 bits in 8188 bytes.
        numbits = (numbits + 31) / 32 * 32;
        check_assertion_void(numbits % 32 == 0, "Forbidden partition alignment, numbits");
        bitwords = numbits / 8;
        check_assertion_void(bitwords % 4 == 0, "Bitword partition failure");
    }
    // A shape is laid out only when it fits the data area and every count fits its field.
    check_assertion_void(
        shape_data_size(numint16s, bitwords, numstrs, strstore, rawstore) <= kDataAreaSize &&
            8 * bitwords <= 0xFFFF,
        "Record shape exceeds the data area");

    // Every count now fits 16 bits.
    m_num_int16s.set(static_cast<std::uint32_t>(numint16s));
    m_num_bitwords.set(static_cast<std::uint32_t>(bitwords));
    m_num_bits.set(static_cast<std::uint32_t>(8 * bitwords));
    m_num_strs.set(static_cast<std::uint32_t>(numstrs));
    m_strstore_size.set(strstore);
    m_rawstore_size.set(rawstore);
    m_strstore_used.set(0);
    m_strstore_free.set(strstore);
    m_rawstore_used.set(0);
    // data_size reads the counts from the header, so they have to be set before this line.
    m_total_size.set(kHeaderSize + data_size());

    // Each partition begins where the one before it ends. For the default shape the bits start at
    // 128, the locations at 640, the lengths at 2688, the allocations at 4736, the string store at
    // 6784 and the raw store at 14976.
    m_int16s_offset.set(0);
    m_bitwords_offset.set(2 * m_num_int16s.get());
    m_str_locs_offset.set(m_bitwords_offset.get() + m_num_bitwords.get());
    m_str_lens_offset.set(m_str_locs_offset.get() + 2 * m_num_strs.get());
    m_str_allocs_offset.set(m_str_lens_offset.get() + 2 * m_num_strs.get());
    m_strstore_offset.set(m_str_allocs_offset.get() + 2 * m_num_strs.get());
    m_rawstore_offset.set(m_strstore_offset.get() + strstore);

    check_assertion_void(m_total_size.get() == kHeaderSize + data_size(),
                         "size computation bad after repartition");
    m_arec_version.set(2);
    m_layout_version.set(0);
}

// Empties the record but keeps its shape. Strings disappear because their lengths become 0; the
// bytes in the string and raw stores stay as they are, and the used counts start again from 0.
void Arecord::clear() {
    std::memset(data(m_bitwords_offset.get()), 0, m_num_bitwords.get());
    std::memset(data(m_int16s_offset.get()), 0, 2u * m_num_int16s.get());
    // The three string tables lie together.
    std::memset(data(m_str_locs_offset.get()), 0, 6u * m_num_strs.get());
    m_strstore_used.set(0);
    m_strstore_free.set(m_strstore_size.get());
    m_rawstore_used.set(0);
}

void Arecord::set_int16(std::int32_t n, std::int32_t value) {
    check_assertion_void(n >= 0 && n < m_num_int16s.get(), "Invalid int16 number");
    // Keeps the low 16 bits: 70000 is stored as 4464, and -1 as 0xFFFF, which get_int16 returns as
    // 65535. A caller that wants a signed value has to convert it.
    write16(m_int16s_offset.get() + 2u * n, static_cast<std::uint32_t>(value) & 0xFFFF);
}

std::uint16_t Arecord::get_int16(std::int32_t n) const {
    check_assertion_void(n >= 0 && n < m_num_int16s.get(), "Invalid int16 number");
    return read16(m_int16s_offset.get() + 2u * n);
}

// Uses two neighbouring slots, low half first: 0x00012345 puts 0x2345 in slot n and 0x0001 in slot
// n + 1. Slot n + 1 must exist too and must not be used for anything else.
void Arecord::set_int32(std::int32_t n, std::int32_t value) {
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    set_int16(n, static_cast<std::int32_t>(bits & 0xFFFF));
    set_int16(n + 1, static_cast<std::int32_t>(bits >> 16));
}

std::int32_t Arecord::get_int32(std::int32_t n) const {
    // Slot n first: its check refuses n before n + 1 is formed.
    std::uint32_t low = get_int16(n);
    std::uint32_t high = get_int16(n + 1);
    return static_cast<std::int32_t>((high << 16) | low);
}

void Arecord::set_bitword(std::int32_t n, unsigned char byte) {
    check_assertion_void(n >= 0 && n < m_num_bitwords.get(), "bitword # out of bounds");
    *data(m_bitwords_offset.get() + n) = byte;
}

unsigned char Arecord::get_bitword(std::int32_t n) const {
    check_assertion_void(n >= 0 && n < m_num_bitwords.get(), "bitword # out of bounds");
    return *data(m_bitwords_offset.get() + n);
}

int Arecord::get_bit(std::int32_t n) const {
    check_assertion_void(n >= 0 && n < m_num_bits.get(), "invalid bitnum");
    check_assertion_void(n / 8 < m_num_bitwords.get(), "bitword out of bounds");
    // Bits count from the low end of each byte: bit 10 is in byte 1 under the mask 0x04. set_bit
    // uses the same numbering.
    return (*data(m_bitwords_offset.get() + n / 8) >> (n % 8)) & 1;
}

void Arecord::set_bit(std::int32_t n, int on) {
    check_assertion_void(n >= 0 && n < m_num_bits.get(), "invalid bitnum");
    check_assertion_void(n / 8 < m_num_bitwords.get(), "bitword out of bounds");
    unsigned char* word = data(m_bitwords_offset.get() + n / 8);
    unsigned char mask = static_cast<unsigned char>(1u << (n % 8));
    *word = static_cast<unsigned char>(on ? (*word | mask) : (*word & ~mask));
}

void Arecord::check_string_number(std::int32_t n) const {
    check_assertion_void(n >= 0 && n < m_num_strs.get(), "Invalid string number");
}

// Stores a text in one of three ways: an empty or null text just sets the length to 0, a text that
// fits the string's old place overwrites it, and a longer one is appended to the store, after a
// repack if the free space is too small.
int Arecord::set_string(std::int32_t n, const char* text) {
    check_string_number(n);
    std::uint32_t len = text ? static_cast<std::uint32_t>(std::strlen(text)) : 0;
    // Location and allocation are kept, so a later text can go back into the same place as long as
    // no repack has come between.
    if (len == 0) {
        write16(len_at(n), 0);
        return 0;
    }
    // A text that lies inside this record (a get_string view) is copied first: the repack
    // below, or the copy into an overlapping place, would change it under our feet.
    std::string own_copy;
    const void* begin = this;
    const void* end = this + 1;
    // The library comparisons order pointers to unrelated objects reliably, which the built-in
    // operators do not promise.
    if (std::greater_equal<const void*>()(text, begin) && std::less<const void*>()(text, end)) {
        own_copy.assign(text, len);
        text = own_copy.c_str();
    }
    std::uint32_t loc = read16(loc_at(n));
    std::uint32_t alloc = read16(alloc_at(n));
    // The old place is reused only when it lies inside the used store.
    if (len < alloc && loc + alloc <= m_strstore_used.get()) {
        std::memcpy(data(m_strstore_offset.get() + loc), text, len + 1);
        write16(len_at(n), len);
        return 0;
    }
    std::uint32_t need = len + 1;
    if (need > m_strstore_free.get()) {
        // The old text of string n is still counted and kept by the repack, so old and new must
        // fit together; if they do not, the old text stays readable after the failure. Repacking
        // moves strings, so earlier pointers from get_string no longer point to their texts.
        repack_strings();
    }
    check_assertion_void(need <= m_strstore_free.get(), "Record out of string space");
    std::uint32_t used = m_strstore_used.get();
    std::memcpy(data(m_strstore_offset.get() + used), text, need);
    write16(loc_at(n), used);
    write16(len_at(n), len);
    write16(alloc_at(n), need);
    // Used and free change by the same amount, which keeps their sum equal to the store size;
    // image_problem refuses an image where that does not hold.
    m_strstore_used.set(used + need);
    m_strstore_free.set(m_strstore_free.get() - need);
    return 0;
}

// The destination needs the length plus one byte for the terminator; a longer text is refused, not
// cut. An empty string is accepted even with a destination size of 0, and then nothing is written.
std::int32_t Arecord::get_chars(std::int32_t n, char* dest, std::size_t destsize) const {
    check_string_number(n);
    std::uint16_t len = read16(len_at(n));
    if (len == 0) {
        if (destsize > 0) {
            dest[0] = '\0';
        }
        return 0;
    }
    check_assertion_void(len < destsize, "Arecord get_chars, not enough space in destination");
    std::memcpy(dest, data(m_strstore_offset.get() + read16(loc_at(n))), len);
    dest[len] = '\0';
    return len;
}

const char* Arecord::get_string(std::int32_t n) const {
    check_string_number(n);
    // The location of an empty string may still point to an earlier text, so it is not followed.
    // For other strings the result points into the record and lasts until the string is set again
    // or the store is repacked.
    if (read16(len_at(n)) == 0) {
        return "";
    }
    return reinterpret_cast<const char*>(data(m_strstore_offset.get() + read16(loc_at(n))));
}

std::uint16_t Arecord::get_string_length(std::int32_t n) const {
    check_string_number(n);
    return read16(len_at(n));
}

// Gives the highest non-empty number plus one, not a count: with just strings 0 and 5 set the
// result is 6. Gaps are included, so a loop up to this value reaches every non-empty string.
std::int32_t Arecord::num_strings_used() const {
    for (std::int32_t n = m_num_strs.get() - 1; n >= 0; --n) {
        if (read16(len_at(n)) != 0) {
            return n + 1;
        }
    }
    return 0;
}

void Arecord::put_raw(std::uint32_t offset, const void* src, std::uint32_t count) {
    std::uint32_t end = offset + count;
    std::uint32_t used = m_rawstore_used.get();
    if (end > used) {
        used = end;
    }
    // The first test catches a sum that wraps in 32 bits: offset 0xFFFFFFF0 with count 0x20 gives
    // end 0x10. Both tests come before the used count is stored, so a refused write changes
    // nothing.
    check_assertion_void(end >= offset && used <= m_rawstore_size.get(), "raw data overflow");
    // The used count marks the furthest end written so far; rewriting an earlier part does not
    // lower it.
    m_rawstore_used.set(used);
    if (count > 0) {
        std::memcpy(data(m_rawstore_offset.get() + offset), src, count);
    }
}

// The limit is the store's size, not its used part, and writing through the pointer does not raise
// the used count. compact and copy_from keep used bytes alone, so data placed this way must also
// be covered by put_raw. With an empty raw store even offset 0 fails.
unsigned char* Arecord::get_raw_pointer(std::uint32_t offset) {
    check_assertion_void(offset < m_rawstore_size.get(), "get rawdata pointer out of bounds");
    return data(m_rawstore_offset.get() + offset);
}

const unsigned char* Arecord::get_raw_pointer(std::uint32_t offset) const {
    check_assertion_void(offset < m_rawstore_size.get(), "get rawdata pointer out of bounds");
    return data(m_rawstore_offset.get() + offset);
}

// Moves the non-empty strings together in order of their numbers and trims each allocation to
// length plus one. With "ab" at 0 (allocation 10) and "cde" at 10 (allocation 4), they end up at 0
// and 3 and the used count falls from 14 to 7. The work is done in a scratch copy so that no
// string is overwritten before it has been read.
void Arecord::repack_strings() {
    std::uint32_t size = m_strstore_size.get();
    if (size == 0) {
        m_strstore_used.set(0);
        m_strstore_free.set(0);
        return;
    }
    // Strings that overlap in a damaged image could add up to more than the used store;
    // such a record is refused before anything is moved, so every string stays readable.
    std::uint32_t free_before = m_strstore_free.get();
    std::uint64_t total = 0;
    for (std::int32_t n = 0; n < m_num_strs.get(); ++n) {
        std::uint32_t len = read16(len_at(n));
        if (len != 0) {
            total += len + 1;
        }
    }
    // The strings may need no more than the store has in use: with size 100 and 40 free, a total
    // of 60 passes and 61 is refused. This also bounds the copying below to the scratch area.
    check_assertion_void(total <= size && size - total >= free_before, "string repack failure");
    // The non-throwing form returns null when memory is short, so that case fails through the
    // assertion below like the other failures here.
    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[size]);
    check_assertion_void(scratch != nullptr, "Repack failure, no scratch space");
    std::memset(scratch.get(), 0, size);
    unsigned char* store = data(m_strstore_offset.get());
    std::uint32_t offset = 0;
    for (std::int32_t n = 0; n < m_num_strs.get(); ++n) {
        std::uint32_t len = read16(len_at(n));
        if (len == 0) {
            // The old place may now belong to another string. A leftover allocation would let
            // set_string write a new text over it.
            write16(alloc_at(n), 0);
            continue;
        }
        // The terminator is written, not copied: an overlapping string may have overwritten it.
        std::memcpy(scratch.get() + offset, store + read16(loc_at(n)), len);
        scratch[offset + len] = 0;
        write16(loc_at(n), offset);
        write16(alloc_at(n), len + 1);
        offset += len + 1;
    }
    std::memcpy(store, scratch.get(), size);
    m_strstore_used.set(offset);
    m_strstore_free.set(size - offset);
    check_assertion_void(free_before <= m_strstore_free.get(), "string repack failure");
}

// Shrinks the record to its content before its image is taken: both stores end at their used part
// and the raw data moves down behind the strings. The integers, bits and string tables keep their
// size. The string store has no free space left afterwards.
void Arecord::compact() {
    repack_strings();
    m_strstore_free.set(0);
    m_strstore_size.set(m_strstore_used.get());
    std::uint32_t raw_used = m_rawstore_used.get();
    if (raw_used != 0) {
        std::uint32_t new_offset = m_strstore_offset.get() + m_strstore_size.get();
        // The raw data moves towards lower addresses and may overlap its old place, so memcpy
        // would not do. The offset is changed after the move because the source address is still
        // read from it.
        std::memmove(data(new_offset), data(m_rawstore_offset.get()), raw_used);
        m_rawstore_offset.set(new_offset);
        m_rawstore_size.set(raw_used);
    } else {
        // The raw offset keeps its old value, which can lie beyond the shortened string store;
        // image_problem allows for that when the raw size is 0.
        m_rawstore_size.set(0);
    }
    m_total_size.set(kHeaderSize + data_size());
}

// Returns null for a usable image, otherwise the reason it is refused. The order of the checks
// matters: the header must be present before its fields are read, and the sizes and offsets must
// be proven before the string tables are looked up through them.
const char* Arecord::image_problem(const void* image, std::size_t available) {
    const unsigned char* bytes = static_cast<const unsigned char*>(image);
    if (bytes == nullptr || available < kHeaderSize) {
        return "shorter than a record header";
    }
    // Fields are read at their byte positions, so the image is not treated as an Arecord before it
    // has passed.
    auto field = [bytes](std::size_t member_offset) { return get_be16(bytes + member_offset); };
    std::uint32_t int16s = field(offsetof(Arecord, m_num_int16s));
    std::uint32_t bitwords = field(offsetof(Arecord, m_num_bitwords));
    std::uint32_t strs = field(offsetof(Arecord, m_num_strs));
    std::uint32_t str_size = field(offsetof(Arecord, m_strstore_size));
    std::uint32_t str_used = field(offsetof(Arecord, m_strstore_used));
    std::uint32_t str_free = field(offsetof(Arecord, m_strstore_free));
    std::uint32_t raw_size = field(offsetof(Arecord, m_rawstore_size));
    std::uint32_t raw_used = field(offsetof(Arecord, m_rawstore_used));
    std::uint64_t data_size = shape_data_size(int16s, bitwords, strs, str_size, raw_size);
    if (data_size > kDataAreaSize) {
        return "larger than a record";
    }
    if (field(offsetof(Arecord, m_total_size)) != kHeaderSize + data_size) {
        return "total size disagrees with the header's counts";
    }
    if (kHeaderSize + data_size > available) {
        return "shorter than the size its header gives";
    }
    if (field(offsetof(Arecord, m_num_bits)) != 8 * bitwords) {
        return "bit count disagrees with the bitword count";
    }
    std::uint32_t locs = field(offsetof(Arecord, m_str_locs_offset));
    std::uint32_t lens = field(offsetof(Arecord, m_str_lens_offset));
    std::uint32_t allocs = field(offsetof(Arecord, m_str_allocs_offset));
    std::uint32_t store = field(offsetof(Arecord, m_strstore_offset));
    std::uint32_t raw = field(offsetof(Arecord, m_rawstore_offset));
    // The offsets must be exactly those that lay_out would compute from the counts. The raw offset
    // alone has leeway, and just when the raw store is empty, as compact can leave it.
    bool chained = field(offsetof(Arecord, m_int16s_offset)) == 0 &&
                   field(offsetof(Arecord, m_bitwords_offset)) == 2 * int16s &&
                   locs == 2 * int16s + bitwords && lens == locs + 2 * strs &&
                   allocs == lens + 2 * strs && store == allocs + 2 * strs &&
                   (raw_size == 0 ? raw >= store + str_size : raw == store + str_size);
    if (!chained) {
        return "partition offsets are not chained";
    }
    if (str_used > str_size || str_used + str_free != str_size) {
        return "string store counts disagree";
    }
    if (raw_used > raw_size) {
        return "raw store overflows";
    }
    const unsigned char* data_area = bytes + kHeaderSize;
    for (std::uint32_t n = 0; n < strs; ++n) {
        std::uint32_t len = get_be16(data_area + lens + 2 * n);
        if (len == 0) {
            continue;
        }
        std::uint32_t loc = get_be16(data_area + locs + 2 * n);
        std::uint32_t alloc = get_be16(data_area + allocs + 2 * n);
        // A string at 10 with length 5 and allocation 6 needs at least 16 used bytes and a zero at
        // 15. The two range tests come first, so the terminator is read within the store.
        // Overlapping strings pass here; repack_strings refuses them when their total is too
        // large.
        if (len >= alloc || loc + alloc > str_used || data_area[store + loc + len] != '\0') {
            return "a string lies outside the string store";
        }
    }
    return nullptr;
}

void Arecord::assign_image(const void* image, std::size_t available) {
    const char* problem = image_problem(image, available);
    check_assertion_format(problem == nullptr, "Invalid record image: %s", problem);
    // memmove: the image may be this record's own.
    std::memmove(static_cast<void*>(this), image, kHeaderSize);
    // data_size here already reads the header copied just above, so the header has to be moved
    // first. Bytes of the data area beyond the new record's size are left as they were.
    std::memmove(m_data, static_cast<const unsigned char*>(image) + kHeaderSize, data_size());
}

// Copies the content value by value and keeps the shape of the destination, which may be larger;
// its extra slots are left at zero. Storing the strings afresh packs them closely.
void Arecord::copy_from(const Arecord& src) {
    // Copying a record onto itself would clear it first and lose its content.
    if (&src == this) {
        return;
    }
    // The capacities are compared before clear, so a source refused here leaves the destination's
    // content intact. The string store sizes are not compared: if the texts do not fit, set_string
    // fails during the copy.
    check_assertion_void(src.num_int16s() <= num_int16s(), "Src has smaller int capacity");
    check_assertion_void(src.num_bits() <= num_bits(), "Src has smaller bit capacity");
    check_assertion_void(src.num_strs() <= num_strs(), "Src has smaller string capacity");
    check_assertion_void(src.rawstore_size() <= rawstore_size(), "Src has smaller raw capacity");
    clear();
    for (std::int32_t n = 0; n < src.num_int16s(); ++n) {
        set_int16(n, src.get_int16(n));
    }
    for (std::int32_t n = 0; n < src.num_bitwords(); ++n) {
        set_bitword(n, src.get_bitword(n));
    }
    std::int32_t count = src.num_strings_used();
    check_assertion_void(count <= num_strs(), "Arecord copy failed, too many strings");
    auto scratch = std::make_unique<char[]>(kCopyScratchSize);
    for (std::int32_t n = 0; n < count; ++n) {
        // Goes through a terminated copy because set_string measures its text with strlen. A
        // string must be shorter than the scratch size, or get_chars fails.
        src.get_chars(n, scratch.get(), kCopyScratchSize);
        set_string(n, scratch.get());
    }
    std::uint32_t raw_used = src.rawstore_used();
    // get_raw_pointer(0) fails on a raw store of size 0, so an empty one must not be asked for its
    // address.
    if (raw_used != 0) {
        check_assertion_void(raw_used <= rawstore_size(),
                             "Arecord copy failed, insufficient raw store");
        put_raw(0, src.get_raw_pointer(0), raw_used);
    }
}

void Arecord::dump_strings() const {
    for (std::int32_t n = 0; n < m_num_strs.get(); ++n) {
        char prefix[kTextBufferSize];
        std::size_t used =
            format_bounded(prefix, sizeof prefix, "str #%d, loc %d =", static_cast<int>(n),
                           static_cast<int>(static_cast<std::int16_t>(read16(loc_at(n)))));
        // A long text is cut so that the line keeps its newline.
        int room = static_cast<int>(kTextBufferSize - 2 - used);
        // The precision limits how much of the string is printed; the two bytes set aside from the
        // buffer size are for the newline and the terminator.
        trace_printf("%s%.*s\n", prefix, room, get_string(n));
    }
}

void Arecord::self_check() const {
    alert_label_int("offset of m_arec_version = ", offsetof(Arecord, m_arec_version));
    alert_label_int("offset of m_num_int16s = ", offsetof(Arecord, m_num_int16s));
    alert_label_int("offset of m_data_start = ", offsetof(Arecord, m_data));
    alert_label_int("sizeof Arecord = ", sizeof(Arecord));
    // Images are copied whole into and out of the object's memory, so the header must lie at these
    // exact bytes and no padding may follow the data area. A member added or moved in the class
    // shows up here.
    check_assertion_void(
        offsetof(Arecord, m_arec_version) == 0 && offsetof(Arecord, m_num_int16s) == 4 &&
            offsetof(Arecord, m_data) == kHeaderSize && sizeof(Arecord) == kImageSize,
        "offsetof don't work");
}

}  // namespace talvo
