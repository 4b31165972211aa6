/*
 * Pairs a record and its template, held by reference, with the record's two field bases.
 */
#include "printout/printout_context.h"

#include "records/patient_record.h"

namespace talvo {

PrintoutContext make_printout_context(const Arecord& record, const Anappdefinition& app) {
    return PrintoutContext{record, app, first_field_bit(record), first_field_string(record)};
}

}  // namespace talvo
