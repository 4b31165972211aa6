// Procedure indications: each subsection of the "Procedures" section is a procedure, and its
// block names the medical indication for it under its heading. The indications are a fixed
// table from the procedure's subsection label to the indication text.
#pragma once

namespace talvo {

// The indication for the procedure whose subsection label is procedure (exact,
// case-sensitive), or nullptr when the table has none.
const char* find_indication(const char* procedure);

// Adds the pending body-style heading "Indication: %s." for the procedure; it is printed
// only when the subsection's fields say something. A label that is not in the table fails
// "No indication for procedure".
void print_indication(const char* procedure);

}  // namespace talvo
