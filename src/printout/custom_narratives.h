// Custom narratives: the fields that the template marks with a print id tag (PRINTCON IDTAG)
// are told by a rule written for them rather than by the rule of their type: whether the
// patient presented immediately, a stool guaiac result, a duration in hours and minutes, the
// eye palsy composite, the one-tap normal-exam fields (each a paragraph of standard
// findings) and the obtunded/comatose field, which puts a notice under the patient heading.
#pragma once

#include "printout/field_reader.h"

namespace talvo {

// Tells the field by its id tag, which is compared exactly (case-sensitive, whole text).
// Returns false when the tag is empty, or for an obtunded/comatose field whose notice was
// inserted (its cursors are then back at 0 so that its type rule tells it too); true when
// the field has been told. A tag that names no custom narrative fails "Unknown id string in
// custom_field_output".
bool custom_field_output(FieldReader& reader);

}  // namespace talvo
