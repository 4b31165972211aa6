// Reading records of the handheld's databases into records of our own, checked first: a
// handheld's bytes are never read as a record before they are known to be a whole, valid one.
#pragma once

#include <cstdint>
#include <memory>

#include "handheld/sync_manager.h"
#include "records/arecord.h"

namespace talvo {

// The problem with a record image of byte_count bytes (too long, not a valid record), or
// nullptr.
const char* handheld_record_problem(const std::uint8_t* image, std::uint32_t byte_count);

// Reads record index of the open database db into the record buffer and, when it is a valid
// record, into out. The Sync Manager's result; a record that is not valid gives
// SYNCERR_NONE with out left null and its problem traced.
SyncResult read_handheld_record(SyncDbHandle db, std::uint16_t index,
                                std::unique_ptr<Arecord>& out);

}  // namespace talvo
