// The template download: the current compiled template written to the handheld as its three
// record databases, each emptied (or created) first and filled in download order.
#pragma once

#include <cstdint>

#include "handheld/sync_manager.h"
#include "records/arecord.h"

namespace talvo {

// Leaves the named database open and empty in the conduit's database handle, creating it
// with the creator Vsk1 and type when it cannot be opened; 0 or the failing result.
SyncResult prepare_handheld_db(const char* name, std::uint32_t type);
// Adds the record at the end of the open database; 0 or the Sync Manager's result.
SyncResult write_handheld_record(const Arecord& record);

// One database each; 0 when every record was written and the database closed, else the
// first failing result. Each compiles the current template on its first use in the process.
SyncResult write_cc_db();
SyncResult write_appdef_db();
SyncResult write_field_db();

}  // namespace talvo
