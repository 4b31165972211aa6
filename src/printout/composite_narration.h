// The narration of a composite field: a row of subfields told as one sentence.
#pragma once

#include "printout/field_reader.h"

namespace talvo {

// Walks the subfields in order, reading their values and taking their labels, and says the
// row when any of its values is set: as the yes/no sentence when a label named an answered
// yes/no subfield (the rest of the row in its comment), else the text upper-cased with "%s.".
// A yes/no subfield left unanswered while another value of the row is set leaves the item
// unfilled, and the row is then said in the plain form. An unknown subfield kind traces
// "Unknown composite subfield type: ", "- subfield_num " and "- label: ", then fails
// "Unknown Subfield type".
void narrate_composite(FieldReader& reader);

}  // namespace talvo
