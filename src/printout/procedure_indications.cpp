/*
 * Looks up a procedure's subsection label in a fixed table and adds the matching indication to the
 * V-buffer as a heading. find_indication reports an unknown label as nullptr, while
 * print_indication treats it as a failure.
 */
#include "printout/procedure_indications.h"

#include <array>
#include <cstring>

#include "printout/vbuffer.h"
#include "support/failure.h"

namespace talvo {
namespace {

// Both members point to string literals, so a pointer returned by find_indication stays valid for
// the whole run.
struct Indication {
    const char* procedure;  // the subsection label, abbreviated as the template gives it
    const char* indication;
};

// Searched from the top.
constexpr std::array<Indication, 15> kIndications = {{
    {"Remove FB eye", "Foreign body in eye"},
    {"Inter Occ Press", "Possible glaucoma"},
    {"Lacer Repair", "Open wound"},
    {"Reduct Disloc", "Clinical evidence of dislocation"},
    {"N.G. Tube Place.", "Aspiration of stomach contents (diagnostic or therapeutic)"},
    {"Central Line Place", "Central access (diagnostic or therapeutic)"},
    {"Xtrnl Pacemaker", "Cardiovascular Instability requiring control of cardiac rhythm"},
    {"Intrnl Pacemaker", "Cardiovascular Instability requiring control of cardiac rhythm"},
    {"Incision & Drain", "Treatment of abscess (diagnostic or therapeutic)"},
    {"Lumbar Puncture", "Removal of cerebral spinal fluid (diagnostic or therapeutic)"},
    {"Consc Sedation", "Reduction of anxiety or pain"},
    {"Thoracotomy", "Cardiovascular instability with possible thoracic causes"},
    {"Pericardiocent.", "Cardiovascular instability with possible pericardial effusion"},
    {"CPR", "Cardiovascular/respiratory insufficiency"},
    {"Nasal Pack", "Bleeding"},
}};

}  // namespace

const char* find_indication(const char* procedure) {
    for (const Indication& entry : kIndications) {
        // The whole label must match, case and punctuation included: "CPR" is found, "cpr" is not.
        // A label changed in the template therefore has to be changed in the table too.
        if (std::strcmp(entry.procedure, procedure) == 0) {
            return entry.indication;
        }
    }
    return nullptr;
}

void print_indication(const char* procedure) {
    const char* indication = find_indication(procedure);
    // Checked first because a null pointer must not reach the %s below.
    check_assertion_void(indication != nullptr, "No indication for procedure");
    vbuffer().add_heading(VB_body_style, "Indication: %s.", indication);
}

}  // namespace talvo
