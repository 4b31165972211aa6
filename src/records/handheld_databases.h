// The system's databases on the handheld: the creator code they all carry, and the patient
// database the handheld charts into. The template's three are templates/template_databases.h.
#pragma once

#include <cstdint>

#include "base/big_endian.h"

namespace talvo {

inline constexpr std::uint32_t kHandheldCreator = four_char_code("Vsk1");

inline constexpr const char* kPatientDatabaseName = "MD-pat0-Vsk1";
inline constexpr std::uint32_t kPatientDatabaseType = four_char_code("Pat0");

}  // namespace talvo
