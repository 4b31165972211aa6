/*
 * Tells a row of subfields as one sentence. A single pass fetches values and labels through the
 * reader and gathers two things: running text, and a yes/no item named by a label. Nothing is said
 * during the pass; afterwards the row is dropped, said as a yes/no sentence, or said as plain
 * text. The reader moves on with each fetch, so every subfield must fetch exactly what it stores,
 * set or not.
 */
#include "printout/composite_narration.h"

#include "printout/narration_words.h"
#include "printout/vbuffer.h"
#include "support/failure.h"
#include "support/trace.h"
#include "templates/field_record.h"
#include "templates/field_types.h"

namespace talvo {

void narrate_composite(FieldReader& reader) {
    const Arecord& field = reader.field();
    dsstring text;
    // Turned on by values and not by labels, so a row of labels alone stays silent.
    bool row_set = false;
    bool first_radio = true;
    // True from a yes/no subfield until the next label subfield, which becomes its name instead of
    // joining the text.
    bool yes_no_pending = false;
    bool pending_yes = false;
    bool pending_no = false;
    bool yes_no_made = false;

    std::int32_t count = field_record::num_subfields(field);
    for (std::int32_t s = 0; s < count; ++s) {
        std::int32_t kind = field_record::subfield_kind(field, s);
        switch (kind) {
            case FLDTYPE_checkbox:
                if (reader.read_bit()) {
                    row_set = true;
                }
                break;
            case FLDTYPE_yesno:
                pending_yes = reader.read_bit();
                // Read into a variable before the test; inside the condition a set yes would skip
                // this read and shift every later value.
                pending_no = reader.read_bit();
                if (pending_yes || pending_no) {
                    row_set = true;
                }
                yes_no_pending = true;
                break;
            case FLDTYPE_popup_list:
            case FLDTYPE_edit:
            case FLDTYPE_trigger_field: {
                const char* value = reader.read_string();
                if (value[0] != '\0') {
                    row_set = true;
                    append_word(text, value);
                }
                break;
            }
            case FLDTYPE_radio: {
                bool on = reader.read_bit();
                // Taken even when the button is off, otherwise the next subfield would get this
                // label.
                const char* label = reader.take_label();
                if (on) {
                    row_set = true;
                    if (text.length() > 0) {
                        // After the text "pain", the buttons "sharp" and "dull" give "pain sharp,
                        // dull": a blank before the first choice, a comma before the next.
                        text.append(first_radio ? " " : ", ");
                        first_radio = false;
                    }
                    text.append(label);
                }
                break;
            }
            case FLDTYPE_label:
            case FLDTYPE_bold_label: {
                const char* label = reader.take_label();
                if (yes_no_pending) {
                    // The result is not needed here, because item_filled() is asked after the
                    // loop.
                    reader.fill_yes_no(label, pending_yes, pending_no);
                    yes_no_pending = false;
                    yes_no_made = true;
                } else {
                    append_word(text, label);
                }
                break;
            }
            case FLDTYPE_linefeed:
            case FLDTYPE_tab:
            case FLDTYPE_move_right:
            case FLDTYPE_move_right_to:
                break;
            default:
                trace_label_int("Unknown composite subfield type: ", kind);
                trace_label_int("- subfield_num ", s);
                trace_label_text("- label: ", field_record::label(field, 0));
                check_assertion(false, "Unknown Subfield type");
        }
    }

    if (!row_set) {
        return;
    }
    // An answered yes/no that no label followed is named by the row's text: said in the
    // plain form, its "no" would read as a finding.
    if (yes_no_pending && !yes_no_made && (pending_yes || pending_no) && text.length() > 0 &&
        reader.fill_yes_no(text.c_str(), pending_yes, pending_no)) {
        vbuffer().add_yes_no(reader.item());
        return;
    }
    // Only an item filled by this row may be said: an unanswered yes/no leaves it empty.
    if (yes_no_made && reader.item_filled()) {
        // The name is already in the item, so text holds only the other subfields' words.
        reader.add_comment(text.c_str());
        vbuffer().add_yes_no(reader.item());
        return;
    }
    upper_first(text);
    vbuffer().add_text("%s.", text.c_str());
}

}  // namespace talvo
