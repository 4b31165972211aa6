// Arecord: the one record format of the system. A record is a 15142-byte block that is its
// own stored image: a 38-byte header of nineteen big-endian 16-bit fields and a data area
// holding, in order, int16 slots, bitwords, the string location, length and allocation
// tables, the string store and the raw store. Patient-record files, handheld database
// records and compiled template records are Arecord images, written as their first
// total_size() bytes. Every 16-bit quantity is big-endian on every host; accessors convert
// on each access. Every failed check is an assertion failure (support/failure.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/big_endian.h"

namespace talvo {

// A big-endian 16-bit field of a record image.
class Be16 {
  public:
    std::uint16_t get() const { return get_be16(bytes_); }
    void set(std::uint32_t value) { put_be16(bytes_, static_cast<std::uint16_t>(value)); }

  private:
    unsigned char bytes_[2];
};

class Arecord {
  public:
    static constexpr std::size_t kHeaderSize = 38;
    static constexpr std::size_t kDataAreaSize = 15104;
    static constexpr std::size_t kImageSize = kHeaderSize + kDataAreaSize;

    // The default shape: 64 slots, 4096 bits, 1024 strings, an 8192-byte string store and
    // no raw store (total size 15014).
    Arecord();

    // A compiled record is kept in a block of exactly its total_size() bytes (the block of
    // bytes is the record); deleting one frees its block whatever the block's size.
    static void operator delete(void* block) { ::operator delete(block); }

    // Lays out the data area and empties it. Odd slot and string counts are raised to even,
    // a non-zero bit count to a multiple of 32; store sizes must be multiples of 4. A shape
    // whose data size exceeds the data area, or whose bit count does not fit 16 bits, fails
    // "Record shape exceeds the data area" before anything is changed.
    void partition(std::uint32_t numint16s, std::uint32_t numbits, std::uint32_t numstrs,
                   std::uint32_t strstore, std::uint32_t rawstore);
    // Empties all content and keeps the shape.
    void clear();
    // Makes this record byte for byte what a newly made one is, clearing only the first
    // changed bytes of the data area: every byte from changed on must be zero already. A
    // working record reused record after record so pays for the bytes it used, not for all
    // of the data area.
    void renew(std::size_t changed);

    std::uint16_t arec_version() const { return m_arec_version.get(); }
    std::uint16_t layout_version() const { return m_layout_version.get(); }
    void set_layout_version(std::uint16_t version) { m_layout_version.set(version); }
    std::uint16_t num_int16s() const { return m_num_int16s.get(); }
    std::uint16_t num_bits() const { return m_num_bits.get(); }
    std::uint16_t num_bitwords() const { return m_num_bitwords.get(); }
    std::uint16_t num_strs() const { return m_num_strs.get(); }
    std::uint16_t strstore_size() const { return m_strstore_size.get(); }
    std::uint16_t strstore_used() const { return m_strstore_used.get(); }
    std::uint16_t strstore_free() const { return m_strstore_free.get(); }
    std::uint16_t rawstore_size() const { return m_rawstore_size.get(); }
    std::uint16_t rawstore_used() const { return m_rawstore_used.get(); }
    // Computed from the header's counts and sizes (never read from m_total_size).
    std::uint32_t data_size() const;
    std::uint32_t total_size() const { return kHeaderSize + data_size(); }
    // The image: the first total_size() bytes are meaningful.
    const unsigned char* image() const { return reinterpret_cast<const unsigned char*>(this); }

    // Slot n holds the low 16 bits of value ("Invalid int16 number" outside the slots).
    void set_int16(std::int32_t n, std::int32_t value);
    std::uint16_t get_int16(std::int32_t n) const;
    // Low half in slot n, high half in slot n + 1.
    void set_int32(std::int32_t n, std::int32_t value);
    std::int32_t get_int32(std::int32_t n) const;

    void set_bitword(std::int32_t n, unsigned char byte);
    unsigned char get_bitword(std::int32_t n) const;
    // Bit n is mask 1 << (n % 8) of bitword n / 8.
    int get_bit(std::int32_t n) const;
    void set_bit(std::int32_t n, int on);

    // Stores a copy of text (null counts as empty); reuses the string's place when it fits,
    // else takes a new one at the end of the used store, repacking first when needed. text
    // may be a view into this record (get_string). Returns 0.
    int set_string(std::int32_t n, const char* text);
    // Copies string n with its terminator into dest; the length. Fails when the string does
    // not fit dest ("Arecord get_chars, not enough space in destination").
    std::int32_t get_chars(std::int32_t n, char* dest, std::size_t destsize) const;
    // The text of string n inside the record, valid until strings next change.
    const char* get_string(std::int32_t n) const;
    std::uint16_t get_string_length(std::int32_t n) const;
    // One more than the highest non-empty string number; 0 when all are empty.
    std::int32_t num_strings_used() const;

    // Copies count bytes into the raw store at offset ("raw data overflow" when they would
    // end beyond the raw store; nothing is changed then).
    void put_raw(std::uint32_t offset, const void* src, std::uint32_t count);
    // The raw store at offset ("get rawdata pointer out of bounds" unless offset < size).
    unsigned char* get_raw_pointer(std::uint32_t offset);
    const unsigned char* get_raw_pointer(std::uint32_t offset) const;

    // Moves the non-empty strings together in string-number order. Strings that would not
    // fit the store together (overlapping strings of a damaged image) fail "string repack
    // failure" before anything is moved.
    void repack_strings();
    // Shrinks the string and raw stores to the bytes in use.
    void compact();

    // What is wrong with the image of available bytes, or nullptr when it is a valid record
    // image (header within the bytes, offsets chained, counts consistent, every string and
    // the raw data inside their stores). Reads nothing outside the available bytes.
    static const char* image_problem(const void* image, std::size_t available);
    // Makes this record a copy of the image after checking it with image_problem; an
    // invalid image fails "Invalid record image: ..." and leaves this record unchanged.
    void assign_image(const void* image, std::size_t available);
    // Copies the content of a record of another shape; this record keeps its shape, version
    // and layout version. Copying a record onto itself changes nothing.
    void copy_from(const Arecord& src);

    // One trace line per string slot: "str #%d, loc %d =" and the text.
    void dump_strings() const;
    // Shows four alerts with the layout's offsets and checks them ("offsetof don't work").
    void self_check() const;

  private:
    // partition without emptying anything: sets the header and the offsets of the shape.
    void lay_out(std::uint32_t numint16s, std::uint32_t numbits, std::uint32_t numstrs,
                 std::uint32_t strstore, std::uint32_t rawstore);
    unsigned char* data(std::uint32_t offset) { return m_data + offset; }
    const unsigned char* data(std::uint32_t offset) const { return m_data + offset; }
    // Big-endian 16-bit value at a data-area offset.
    std::uint16_t read16(std::uint32_t offset) const { return get_be16(m_data + offset); }
    void write16(std::uint32_t offset, std::uint32_t value) {
        put_be16(m_data + offset, static_cast<std::uint16_t>(value));
    }
    // Data-area offsets of string n's table entries.
    std::uint32_t loc_at(std::int32_t n) const { return m_str_locs_offset.get() + 2u * n; }
    std::uint32_t len_at(std::int32_t n) const { return m_str_lens_offset.get() + 2u * n; }
    std::uint32_t alloc_at(std::int32_t n) const { return m_str_allocs_offset.get() + 2u * n; }
    void check_string_number(std::int32_t n) const;

  public:
    // The header, in image order. All offsets count from m_data (image byte 38).
    Be16 m_arec_version;
    Be16 m_layout_version;
    Be16 m_num_int16s;
    Be16 m_num_bitwords;
    Be16 m_num_strs;
    Be16 m_strstore_size;
    Be16 m_strstore_used;
    Be16 m_strstore_free;
    Be16 m_rawstore_size;
    Be16 m_rawstore_used;
    Be16 m_num_bits;
    Be16 m_total_size;
    Be16 m_int16s_offset;
    Be16 m_bitwords_offset;
    Be16 m_str_locs_offset;
    Be16 m_str_lens_offset;
    Be16 m_str_allocs_offset;
    Be16 m_strstore_offset;
    Be16 m_rawstore_offset;
    unsigned char m_data[kDataAreaSize];
};

static_assert(sizeof(Arecord) == Arecord::kImageSize, "Arecord must be exactly its image");
static_assert(alignof(Arecord) == 1, "Arecord is a plain block of bytes");

}  // namespace talvo
