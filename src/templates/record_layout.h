// What every compiled template record type shares.
#pragma once

#include <cstdint>

namespace talvo {

// m_layout_version of the three header records of a compiled template.
inline constexpr std::uint16_t kHeaderLayoutVersion = 2;

// A 16-bit slot read as the signed value that the record types store in it.
inline std::int32_t signed16(std::uint16_t value) {
    return static_cast<std::int16_t>(value);
}

}  // namespace talvo
