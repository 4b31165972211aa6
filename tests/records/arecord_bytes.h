// Reading and patching an Arecord through its image bytes, so that tests check what is
// stored rather than what the getters report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "records/arecord.h"

namespace talvo::testing_support {

// Image byte positions of the header fields.
enum HeaderByte : std::size_t {
    kArecVersion = 0,
    kLayoutVersion = 2,
    kNumInt16s = 4,
    kNumBitwords = 6,
    kNumStrs = 8,
    kStrstoreSize = 10,
    kStrstoreUsed = 12,
    kStrstoreFree = 14,
    kRawstoreSize = 16,
    kRawstoreUsed = 18,
    kNumBits = 20,
    kTotalSize = 22,
    kInt16sOffset = 24,
    kBitwordsOffset = 26,
    kStrLocsOffset = 28,
    kStrLensOffset = 30,
    kStrAllocsOffset = 32,
    kStrstoreOffset = 34,
    kRawstoreOffset = 36,
};

inline std::uint16_t be16(const unsigned char* image, std::size_t byte) {
    return get_be16(image + byte);
}

inline void put_be16(unsigned char* image, std::size_t byte, std::uint32_t value) {
    talvo::put_be16(image + byte, static_cast<std::uint16_t>(value));
}

// Image byte of a data-area offset held in a header field.
inline std::size_t data_byte(const unsigned char* image, HeaderByte offset_field,
                             std::size_t extra = 0) {
    return Arecord::kHeaderSize + be16(image, offset_field) + extra;
}

// String n's table entries, read from the image.
inline std::uint16_t string_location(const Arecord& rec, int n) {
    return be16(rec.image(), data_byte(rec.image(), kStrLocsOffset, 2 * n));
}
inline std::uint16_t string_length(const Arecord& rec, int n) {
    return be16(rec.image(), data_byte(rec.image(), kStrLensOffset, 2 * n));
}
inline std::uint16_t string_allocation(const Arecord& rec, int n) {
    return be16(rec.image(), data_byte(rec.image(), kStrAllocsOffset, 2 * n));
}

// The meaningful bytes of a record: its first total_size() bytes.
inline std::vector<unsigned char> image_bytes(const Arecord& rec) {
    return std::vector<unsigned char>(rec.image(), rec.image() + rec.total_size());
}

// The whole 15142-byte block, for checking that a failed call changed nothing.
inline std::vector<unsigned char> whole_block(const Arecord& rec) {
    return std::vector<unsigned char>(rec.image(), rec.image() + Arecord::kImageSize);
}

// Names parameterised cases after their `name` member.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& param_info) const {
        return param_info.param.name;
    }
};

}  // namespace talvo::testing_support
