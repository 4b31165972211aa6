// Field narration: tells one field of the template as a short sentence in the V-buffer, built
// from the field's labels and the values that the physician entered for it in the patient
// record. There is one rule per field type; a field with a print id tag may be told by its
// custom narrative instead, and a suppressed field says nothing. A field whose values say
// nothing adds nothing, so that its subsection heading may stay unprinted.
#pragma once

#include "printout/printout_context.h"
#include "templates/appdefinition.h"

namespace talvo {

// Adds the field's sentences to the V-buffer (which must be open), then closes the open
// group when the entry's end labeled group control is set (suppressed and custom-told fields
// too). A field type without a rule fails "No handling for field, type %d, label %s" with the
// type code and label 0; a composite subfield of an unknown kind fails "Unknown Subfield
// type"; an unknown print id tag fails "Unknown id string in custom_field_output".
void narrate_field(const PrintoutContext& context, const Afieldentry& entry);

}  // namespace talvo
