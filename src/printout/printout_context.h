// What the narration of one printout reads: the patient record being printed, the template it
// was charted with, and where the record's field data begins. The printout driver makes one
// for each chart and hands it to every narration call; nothing of it outlives the printout.
#pragma once

#include <cstdint>

#include "records/arecord.h"
#include "templates/appdefinition.h"

namespace talvo {

struct PrintoutContext {
    const Arecord& record;
    const Anappdefinition& app;
    // The record's first field bit and first field string: field data with dbid d lies at
    // bit first_field_bit + d and string first_field_string + d.
    std::int32_t first_field_bit;
    std::int32_t first_field_string;
};

// The context for printing record with app, its field bases read from the record.
PrintoutContext make_printout_context(const Arecord& record, const Anappdefinition& app);

}  // namespace talvo
