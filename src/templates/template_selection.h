// Template selection: a patient record is printed only with the template it was charted
// with, found by the record's template time stamp among the templates compiled in this
// process, then in the template archive.
#pragma once

#include "records/arecord.h"
#include "templates/appdefinition.h"

namespace talvo {

// The compiled template whose time stamp equals the record's, compiling the current template
// first and an archived one when needed; nullptr when none is found. The template stays owned
// by the compiled-template list. An archived file that holds another (non-zero) time stamp is
// a different template and is not returned. The current template is held against its
// archived copy once per process: when the copy differs (the file was edited without a new
// VKTIMESTAMP), records of that stamp get the archived copy. Compile failures propagate.
// While the current template is marked unreadable (set_current_template_unreadable) it is
// left out, and the record's archived template is looked for all the same.
const Anappdefinition* find_template_for_record(const Arecord& record);

}  // namespace talvo
