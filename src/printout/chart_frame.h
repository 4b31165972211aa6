// The fixed frame of a chart around the field sentences: the patient heading with the
// medical record number, the chief complaint, the notes and the patient sentence. Each adds
// to the open V-buffer.
#pragma once

#include <cstdint>

#include "records/arecord.h"
#include "support/dsstring.h"
#include "templates/appdefinition.h"

namespace talvo {

// The V-buffer marker of the line under the patient heading, after which the custom
// narratives insert their notices.
inline constexpr std::int32_t kPatientHeadingMarker = 1;

// The heading "Patient: NAME,  ID1, ID2" (the name with bytes outside 32..126 made "_"):
// sets it as the page title, adds it as a heading, commits it with a line-feed paragraph,
// marks that line, then adds "Medical record number: %s\n\n" when the record has one.
void print_patient_heading(const Arecord& record);

// out := "No chief complaint assigned" for number 0 or less; otherwise the category label,
// ", " and the chief complaint's label, the number counted across the categories in template
// order. A number beyond the template's chief complaints fails "NULL catrec".
void describe_chief_complaint(const Anappdefinition& app, std::int32_t number, dsstring& out);

// The "CHIEF COMPLAINT" heading, the description with its first letter upper case, note 0.
void print_chief_complaint(const Arecord& record, const Anappdefinition& app);

// Note k: its text upper-cased with "%s.", and the room for a handwritten note ("\n\nNote:\n"
// when no text was printed, then five line feeds) when the record requests it.
void print_note(const Arecord& record, std::int32_t k);

// "Patient is a %s %s old %s." with the age, its unit (month, day or year, singular) and the
// sex (Male or Female).
void print_patient_sentence(const Arecord& record);

}  // namespace talvo
