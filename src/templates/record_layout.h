// What every compiled template record type shares.
#pragma once

#include <cstdint>
#include <memory>

#include "records/arecord.h"

namespace talvo {

// m_layout_version of the three header records of a compiled template.
inline constexpr std::uint16_t kHeaderLayoutVersion = 2;

// A 16-bit slot read as the signed value that the record types store in it.
inline std::int32_t signed16(std::uint16_t value) {
    return static_cast<std::int16_t>(value);
}

// A record for a compiled template's list: a block of the size of an Arecord whose first
// total_size() bytes are a copy of the packed record; the rest of the block is never touched
// (only the first total_size() bytes of a record are meaningful). A template holds thousands
// of small records, which so cost only the memory they use.
std::unique_ptr<Arecord> packed_copy(const Arecord& record);

}  // namespace talvo
