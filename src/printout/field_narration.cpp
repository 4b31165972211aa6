/*
 * Turns one template entry and its stored values into chart sentences. narrate_field gives the
 * entry to the custom narratives first, and unless they finish it, narrate_by_type picks the
 * function for its type. Those functions fetch their values and labels first and only then decide
 * whether there is anything to say, adding the result to the shared buffer. In the notes on them,
 * L0, L1 and so on are the labels in the order they are taken, T is reader.trailing(), and v, a
 * and b are the values read.
 */
#include "printout/field_narration.h"

#include "printout/composite_narration.h"
#include "printout/custom_narratives.h"
#include "printout/field_reader.h"
#include "printout/narration_words.h"
#include "printout/vbuffer.h"
#include "support/failure.h"
#include "templates/field_record.h"
#include "templates/field_types.h"

namespace talvo {
namespace {

// Says the text upper-cased with "%s.".
void say_sentence(dsstring& text) {
    // Changes the caller's string itself, so callers pass text they no longer need.
    upper_first(text);
    vbuffer().add_text("%s.", text.c_str());
}

// Works on a copy, because the label is const and the other overload changes its argument.
void say_sentence(const char* text) {
    dsstring copy(text);
    say_sentence(copy);
}

void say_yes_no(const FieldReader& reader) {
    vbuffer().add_yes_no(reader.item());
}

// Unset means the empty string; the pointer itself must not be null.
bool is_set(const char* value) {
    return value[0] != '\0';
}

// Check box (2): "L0." or "L0 T.".
void narrate_checkbox(FieldReader& reader) {
    bool checked = reader.read_bit();
    const char* l0 = reader.take_label();
    if (!checked) {
        return;
    }
    dsstring label(l0);
    upper_first(label);
    // The label "chest pain" with T "since noon" gives "Chest pain since noon."
    if (is_set(reader.trailing())) {
        vbuffer().add_text("%s %s.", label.c_str(), reader.trailing());
    } else {
        vbuffer().add_text("%s.", label.c_str());
    }
}

// Yes/no (3).
void narrate_yesno(FieldReader& reader) {
    bool yes = reader.read_bit();
    bool no = reader.read_bit();
    const char* label = reader.take_label();
    // False means that the item was not filled, as for an unanswered question, and then nothing is
    // said.
    if (reader.fill_yes_no(label, yes, no)) {
        say_yes_no(reader);
    }
}

// Pop-up list (4), edit (5), trigger field (7): L0 T v L1.
void narrate_value(FieldReader& reader) {
    const char* value = reader.read_string();
    const char* l0 = reader.take_label();
    const char* l1 = reader.take_label();
    // Labels alone say nothing, so a field without a value is dropped after its fetches.
    if (!is_set(value)) {
        return;
    }
    dsstring text;
    // With L0 "pulse", T "at rest", the value 72 and L1 "per minute", the sentence is "Pulse at
    // rest 72 per minute."
    append_words(text, {l0, reader.trailing(), value, l1});
    say_sentence(text);
}

// Radio (6): L0, without T.
void narrate_radio(FieldReader& reader) {
    bool on = reader.read_bit();
    const char* label = reader.take_label();
    if (on) {
        say_sentence(label);
    }
}

// Yes/no with one value (8 pop-up, 23 edit): the value between L1 and L2 in the comment.
void narrate_yesno_value(FieldReader& reader) {
    bool yes = reader.read_bit();
    bool no = reader.read_bit();
    const char* value = reader.read_string();
    const char* l0 = reader.take_label();
    const char* l1 = reader.take_label();
    const char* l2 = reader.take_label();
    // The answer decides: a value entered without a yes or no is not printed.
    if (!reader.fill_yes_no(l0, yes, no)) {
        return;
    }
    // L1 and L2 only frame the value, so they are left out with it. "for", 3 and "days" give the
    // comment "for 3 days".
    if (is_set(value)) {
        dsstring comment(l1);
        append_word(comment, value);
        append_word(comment, l2);
        reader.add_comment(comment.c_str());
    }
    say_yes_no(reader);
}

// Check box with one value (9 pop-up, 19 edit): L0 T v L1 when ticked or a value is given.
void narrate_checkbox_value(FieldReader& reader) {
    bool checked = reader.read_bit();
    const char* value = reader.read_string();
    const char* l0 = reader.take_label();
    const char* l1 = reader.take_label();
    // A value counts as a tick, so an unticked box with a value is still told. A ticked box
    // without one still says L0, T and L1.
    if (!checked && !is_set(value)) {
        return;
    }
    dsstring text;
    append_words(text, {l0, reader.trailing(), value, l1});
    say_sentence(text);
}

// Yes/no with sides (10).
void narrate_yesno_rgtlft(FieldReader& reader) {
    // The four bits are stored as yes, no, right, left; reading them in another order would
    // exchange answers and sides.
    bool yes = reader.read_bit();
    bool no = reader.read_bit();
    bool right = reader.read_bit();
    bool left = reader.read_bit();
    const char* label = reader.take_label();
    // Sides marked without a yes or no are dropped here.
    if (!reader.fill_yes_no(label, yes, no)) {
        return;
    }
    reader.add_comment(sides_phrase(right, left, SidesStyle::plain));
    say_yes_no(reader);
}

// "L0 T (Right only)." and the like, for 11 and 12.
void say_with_sides(FieldReader& reader, const char* label, bool right, bool left) {
    dsstring text;
    append_word(text, label);
    append_word(text, reader.trailing());
    // append adds no blank of its own, unlike append_word, so the one before the bracket has to
    // come from the phrase.
    text.append(sides_phrase(right, left, SidesStyle::bracketed));
    say_sentence(text);
}

// Check box with sides (11).
void narrate_checkbox_rgtlft(FieldReader& reader) {
    bool checked = reader.read_bit();
    bool right = reader.read_bit();
    bool left = reader.read_bit();
    const char* label = reader.take_label();
    // A marked side implies the finding, even when the box itself is not ticked.
    if (checked || right || left) {
        say_with_sides(reader, label, right, left);
    }
}

// Sides (12).
void narrate_rgtlft(FieldReader& reader) {
    bool right = reader.read_bit();
    bool left = reader.read_bit();
    const char* label = reader.take_label();
    if (right || left) {
        say_with_sides(reader, label, right, left);
    }
}

// Multi-line edit (13): "L0 T v", the blank before v only after a label.
void narrate_multiline_edit(FieldReader& reader) {
    const char* value = reader.read_string();
    const char* label = reader.take_label();
    if (!is_set(value)) {
        return;
    }
    dsstring text;
    append_word(text, label);
    append_word(text, reader.trailing());
    // With neither label nor T, the value stands first, so upper_first works on its first letter
    // and not on a blank.
    if (text.length() > 0) {
        text.append(" ");
    }
    text.append(value);
    say_sentence(text);
}

// Time stamp (14): "L0 T v", with the blank before v always.
void narrate_timestamp(FieldReader& reader) {
    const char* value = reader.read_string();
    const char* label = reader.take_label();
    if (!is_set(value)) {
        return;
    }
    dsstring text;
    append_word(text, label);
    append_word(text, reader.trailing());
    text.append(" ");
    text.append(value);
    say_sentence(text);
}

// "L0 T, location: A, B." (", location:" left out when the label names it already).
void say_locations(FieldReader& reader, const char* label, const dsstring& locations) {
    dsstring text;
    append_word(text, label);
    append_word(text, reader.trailing());
    // Tests L0 and T together. "rash" becomes "Rash, location:" and the list, while "location of
    // pain" is followed by the list directly.
    if (!text.contains("location")) {
        text.append(", location:");
    }
    // The blank before the first location is part of the list, which is why narrate_yesno_bodyloc
    // trims it.
    text.append(locations);
    say_sentence(text);
}

// Body location (15).
void narrate_bodyloc(FieldReader& reader) {
    const char* label = reader.take_label();
    dsstring locations;
    // False means that no location is marked, and the field stays silent.
    if (reader.location_list(locations)) {
        say_locations(reader, label, locations);
    }
}

// Edit and pop-up (16): L0 T a L1 b L2.
void narrate_edit_popup(FieldReader& reader) {
    const char* a = reader.read_string();
    const char* b = reader.read_string();
    const char* l0 = reader.take_label();
    const char* l1 = reader.take_label();
    const char* l2 = reader.take_label();
    // Either value is enough to tell the field, and all three labels are then used, including the
    // one next to a missing value.
    if (!is_set(a) && !is_set(b)) {
        return;
    }
    dsstring text;
    append_words(text, {l0, reader.trailing(), a, l1, b, l2});
    say_sentence(text);
}

// Yes/no with an edit and a pop-up (17): "L1 a L2 b L3" in the comment.
void narrate_yesno_edit_popup(FieldReader& reader) {
    bool yes = reader.read_bit();
    bool no = reader.read_bit();
    const char* a = reader.read_string();
    const char* b = reader.read_string();
    const char* l0 = reader.take_label();
    const char* l1 = reader.take_label();
    const char* l2 = reader.take_label();
    const char* l3 = reader.take_label();
    if (!reader.fill_yes_no(l0, yes, no)) {
        return;
    }
    // With L1 "lasting", a 3, L2 "to", b 5 and L3 "days", the comment is "lasting 3 to 5 days".
    // Without both values the labels are left out, and the answer is said alone.
    if (is_set(a) || is_set(b)) {
        dsstring comment(l1);
        append_words(comment, {a, l2, b, l3});
        reader.add_comment(comment.c_str());
    }
    say_yes_no(reader);
}

// Check box with an edit and a pop-up (18): L0 T a L1 b L2.
void narrate_checkbox_edit_popup(FieldReader& reader) {
    bool checked = reader.read_bit();
    const char* a = reader.read_string();
    const char* b = reader.read_string();
    const char* l0 = reader.take_label();
    const char* l1 = reader.take_label();
    const char* l2 = reader.take_label();
    // The tick, a or b is each enough by itself to have the sentence said.
    if (!checked && !is_set(a) && !is_set(b)) {
        return;
    }
    dsstring text;
    append_words(text, {l0, reader.trailing(), a, l1, b, l2});
    say_sentence(text);
}

// Radio pair (20): "L0.", "L1." or "L0, L1.", then T as it stands.
void narrate_radio_pair(FieldReader& reader) {
    bool a = reader.read_bit();
    bool b = reader.read_bit();
    const char* l0 = reader.take_label();
    const char* l1 = reader.take_label();
    if (!a && !b) {
        return;
    }
    // With the labels "left" and "right", the second button alone gives "Right.", and both give
    // "Left, right."
    dsstring text(a ? l0 : l1);
    if (a && b) {
        text.append(", ");
        text.append(l1);
    }
    say_sentence(text);
    if (is_set(reader.trailing())) {
        vbuffer().add_text("%s", reader.trailing());
    }
}

// Yes/no with body locations (21): the locations, trimmed, as the comment.
void narrate_yesno_bodyloc(FieldReader& reader) {
    bool yes = reader.read_bit();
    bool no = reader.read_bit();
    const char* label = reader.take_label();
    dsstring locations;
    bool any = reader.location_list(locations);
    if (!reader.fill_yes_no(label, yes, no)) {
        return;
    }
    if (any) {
        // The list carries outer blanks for joining it to a label; here it is the whole comment.
        locations.trim_left();
        locations.trim_right();
        reader.set_comment(locations.c_str());
    }
    say_yes_no(reader);
}

// Check box with body locations (22): as a body location when one is marked, else as
// "L0 T." when the box is ticked.
void narrate_checkbox_bodyloc(FieldReader& reader) {
    bool checked = reader.read_bit();
    const char* label = reader.take_label();
    dsstring locations;
    // A marked location settles the form, ticked or not; the tick is looked at only when there is
    // none.
    if (reader.location_list(locations)) {
        say_locations(reader, label, locations);
        return;
    }
    if (checked) {
        dsstring text;
        append_word(text, label);
        append_word(text, reader.trailing());
        say_sentence(text);
    }
}

// Check box pair (24): "L0." and/or "L1.", then T as it stands.
void narrate_checkbox_pair(FieldReader& reader) {
    bool a = reader.read_bit();
    bool b = reader.read_bit();
    const char* l0 = reader.take_label();
    const char* l1 = reader.take_label();
    if (!a && !b) {
        return;
    }
    // Unlike the radio pair, two ticks make two sentences: "Left." and then "Right."
    if (a) {
        say_sentence(l0);
    }
    if (b) {
        say_sentence(l1);
    }
    if (is_set(reader.trailing())) {
        vbuffer().add_text("%s", reader.trailing());
    }
}

// Label and bold label (26, 27): a new labelled group.
void narrate_label(FieldReader& reader) {
    dsstring label(reader.take_label());
    upper_first(label);
    // Closed before the new one opens, so that groups follow each other and do not nest. The new
    // group stays open until the next label field or an entry with endLabeledGroup set.
    vbuffer().close_group();
    vbuffer().open_group(0, "%s", label.c_str());
}

void narrate_by_type(FieldReader& reader) {
    std::int32_t type = field_record::type(reader.field());
    switch (type) {
        // Says nothing and fetches nothing.
        case FLDTYPE_hardcoded:
            return;
        case FLDTYPE_checkbox:
            return narrate_checkbox(reader);
        case FLDTYPE_yesno:
            return narrate_yesno(reader);
        // Types that share a case must store the same values and labels in the same order, because
        // one function fetches for them all.
        case FLDTYPE_popup_list:
        case FLDTYPE_edit:
        case FLDTYPE_trigger_field:
            return narrate_value(reader);
        case FLDTYPE_radio:
            return narrate_radio(reader);
        case FLDTYPE_yesno_popup:
        case FLDTYPE_yesno_edit:
            return narrate_yesno_value(reader);
        case FLDTYPE_checkbox_popup:
        case FLDTYPE_checkbox_edit:
            return narrate_checkbox_value(reader);
        case FLDTYPE_yesno_rgtlft:
            return narrate_yesno_rgtlft(reader);
        case FLDTYPE_checkbox_rgtlft:
            return narrate_checkbox_rgtlft(reader);
        case FLDTYPE_rgtlft:
            return narrate_rgtlft(reader);
        case FLDTYPE_multiline_edit:
            return narrate_multiline_edit(reader);
        case FLDTYPE_timestamp:
            return narrate_timestamp(reader);
        case FLDTYPE_bodyloc:
            return narrate_bodyloc(reader);
        case FLDTYPE_edit_popup:
            return narrate_edit_popup(reader);
        case FLDTYPE_yesno_edit_popup:
            return narrate_yesno_edit_popup(reader);
        case FLDTYPE_checkbox_edit_popup:
            return narrate_checkbox_edit_popup(reader);
        case FLDTYPE_radio_pair:
            return narrate_radio_pair(reader);
        case FLDTYPE_yesno_bodyloc:
            return narrate_yesno_bodyloc(reader);
        case FLDTYPE_checkbox_bodyloc:
            return narrate_checkbox_bodyloc(reader);
        case FLDTYPE_checkbox_pair:
            return narrate_checkbox_pair(reader);
        case FLDTYPE_label:
        case FLDTYPE_bold_label:
            return narrate_label(reader);
        case FLDTYPE_composite:
            return narrate_composite(reader);
        default:
            // A new field type needs a case above, otherwise its fields end in this check.
            check_assertion_format(false, "No handling for field, type %d, label %s",
                                   static_cast<int>(type), field_record::label(reader.field(), 0));
    }
}

}  // namespace

void narrate_field(const PrintoutContext& context, const Afieldentry& entry) {
    // The same reader serves the custom rule and the type rule, so a custom rule that returns
    // false has to leave it at the start of the field.
    FieldReader reader(context, entry);
    // A suppressed entry skips the custom narratives too, since the first test already fails.
    if (entry.suppress == 0 && !custom_field_output(reader)) {
        narrate_by_type(reader);
    }
    // Stands outside the test above, so a suppressed entry still ends its group; otherwise the
    // fields after it would be told as part of that group.
    if (entry.endLabeledGroup != 0) {
        vbuffer().close_group();
    }
}

}  // namespace talvo
