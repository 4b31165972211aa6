/*
 * Tells specially tagged fields by rules of their own. custom_field_output looks the entry's tag
 * up in a table and runs the rule found, which fetches values and labels from the reader in stored
 * order, adds its sentences to the shared buffer and returns whether the field is finished. Only
 * obtunded_or_comatose can answer false, and it rewinds the reader first, because the type rule
 * then reads the same field again. The order of the read calls in a rule mirrors the stored field
 * and must not be changed for style.
 */
#include "printout/custom_narratives.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "printout/chart_frame.h"
#include "printout/narration_words.h"
#include "printout/vbuffer.h"
#include "support/failure.h"

namespace talvo {
namespace {

using CustomRule = bool (*)(FieldReader&);

// Says each text in turn, so that they join the current paragraph (or group).
void say_each(std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        // Passed through "%s", so a percent sign in a text would be printed and not taken as a
        // format.
        vbuffer().add_text("%s", text);
    }
}

bool presented_immediately(FieldReader& reader) {
    // All four values are fetched before any is used. When both bits are set, "immediately" wins
    // and the amount and unit are left out; when neither is set nothing is said, yet the field
    // counts as told.
    bool immediately = reader.read_bit();
    bool after = reader.read_bit();
    const char* amount = reader.read_string();
    const char* unit = reader.read_string();
    if (immediately) {
        vbuffer().add_text("Presented immediately.");
    } else if (after) {
        vbuffer().add_text("Presented after %s %s.", amount, unit);
    }
    return true;
}

// Silent only when both bits are clear and the value is empty. The value "trace", the label
// "stool" and the positive bit give "Trace stool, GUIC positive."
bool guaiac(FieldReader& reader) {
    const char* value = reader.read_string();
    bool positive = reader.read_bit();
    bool negative = reader.read_bit();
    const char* label = reader.take_label();
    if (!positive && !negative && value[0] == '\0') {
        return true;
    }
    dsstring text(value);
    text.append(" ");  // even when the value is empty
    text.append(label);
    if (positive) {
        text.append(", GUIC positive");
    }
    if (negative) {
        text.append(", GUIC negative");
    }
    upper_first(text);
    vbuffer().add_text("%s.", text.c_str());
    return true;
}

// The three labels are the lead-in, the hours unit and the minutes unit, in that order.
// "duration", "hrs" and "mins" with 2 and 30 give "Duration 2 hrs 30 mins."; without hours, the
// hours unit is dropped too and "Duration 30 mins." remains.
bool hours_minutes(FieldReader& reader) {
    const char* hours = reader.read_string();
    const char* minutes = reader.read_string();
    const char* label = reader.take_label();
    const char* hours_label = reader.take_label();
    const char* minutes_label = reader.take_label();
    if (hours[0] == '\0' && minutes[0] == '\0') {
        return true;
    }
    dsstring text(label);
    if (hours[0] != '\0') {
        append_word(text, hours);
        append_word(text, hours_label);
    }
    if (minutes[0] != '\0') {
        append_word(text, minutes);
        append_word(text, minutes_label);
    }
    upper_first(text);
    vbuffer().add_text("%s.", text.c_str());
    return true;
}

// What each of bits 2 to 15 of the eye palsy composite adds, and to which eye.
struct EyeFinding {
    // Selects the eye the finding is listed under. A "right" or "left" in the text is a direction,
    // so a false here with ", right" belongs to the left eye.
    bool right_eye;
    const char* text;
};
// Position ties a row to its bit: row i belongs to bit i + 2, so row 8, the first ", CN III", is
// bit 10. Inserting or moving a row would give other findings to the bits after it.
constexpr std::array<EyeFinding, 14> kEyeFindings = {{
    {true, ", right"},
    {true, ", left"},
    {false, ", right"},
    {false, ", left"},
    {true, ", up"},
    {true, ", down"},
    {false, ", up"},
    {false, ", down"},
    {true, ", CN III"},
    {true, ", CN IV"},
    {true, ", CN VI"},
    {false, ", CN III"},
    {false, ", CN IV"},
    {false, ", CN VI"},
}};

// Bits 0 and 1 are the yes and no answers, and the other 14 are findings sorted into one comment
// per eye. With bits 0, 6 and 9 set, rows 4 and 7 apply: the answer is yes and the comment reads
// "RIGHT EYE, up; LEFT EYE, down".
bool eye_palsy(FieldReader& reader) {
    std::array<bool, 16> bits{};
    bool any = false;
    for (bool& bit : bits) {
        bit = reader.read_bit();
        any = any || bit;
    }
    if (!any) {
        return true;
    }
    reader.fill_yes_no("Eye palsey", bits[0], bits[1]);
    dsstring right("RIGHT EYE");
    // Each text starts with its eye's name, so its length cannot show whether a finding was added;
    // the two flags below do that.
    dsstring left("LEFT EYE");
    bool right_set = false;
    bool left_set = false;
    for (std::size_t i = 0; i < kEyeFindings.size(); ++i) {
        if (!bits[i + 2]) {
            continue;
        }
        const EyeFinding& finding = kEyeFindings[i];
        (finding.right_eye ? right : left).append(finding.text);
        (finding.right_eye ? right_set : left_set) = true;
    }
    if (right_set) {
        reader.add_comment(right.c_str());
    }
    if (left_set) {
        // Both eyes: "RIGHT EYE, up; LEFT EYE, down", never the two run together.
        if (right_set) {
            reader.add_comment("; ");
        }
        reader.add_comment(left.c_str());
    }
    if (bits[0] || bits[1]) {
        vbuffer().add_yes_no(reader.item());
    }
    return true;
}

// The second bit is read only when the first is clear, so OBTUNDED wins and the reader may stand
// after one bit or two. With neither set, true is returned and the type rule does not run; with a
// state, the notice is inserted and the type rule tells the field as well.
bool obtunded_or_comatose(FieldReader& reader) {
    const char* state = nullptr;
    if (reader.read_bit()) {
        state = "OBTUNDED";
    } else if (reader.read_bit()) {
        state = "COMATOSE";
    }
    if (state == nullptr) {
        return true;
    }
    // Goes back to the marked line under the patient heading, so the notice stands there however
    // far down the chart this field comes.
    vbuffer().insert_after_marker(kPatientHeadingMarker, 1,
                                  "\n\nNOTE: PATIENT HISTORY AND EXAM LIMITED DUE TO %s STATE.\n\n",
                                  state);
    // Without this the type rule would start after the bits read above and take the wrong values.
    reader.rewind();
    return false;
}

// This rule and the eight after it have one shape: a single bit decides whether the standard
// sentences are said. They return true even when the bit is clear, so an unticked field is not
// passed on to its type rule.
bool normal_heent(FieldReader& reader) {
    if (reader.read_bit()) {
        say_each({"Normal HEENT exam...", "Normocephalic, atraumatic.",
                  "Pupils equal, round and responsive to light.", "Lips not cyanotic."});
    }
    return true;
}

bool normal_neck(FieldReader& reader) {
    if (reader.read_bit()) {
        say_each({"Normal neck exam...", "Neck supple, nontender. No mass. No stridor."});
    }
    return true;
}

bool normal_cardio_vascular(FieldReader& reader) {
    if (reader.read_bit()) {
        say_each({"Normal cardio vascular exam...", "Heart regular rate and rythm.",
                  "No murmur or bruit appreciated."});
    }
    return true;
}

bool normal_chest_lung(FieldReader& reader) {
    if (reader.read_bit()) {
        say_each({"Normal chest/lung exam...", "Lungs clear, good air movement.",
                  "No rales. No wheezing.", "Chest wall atraumatic."});
    }
    return true;
}

bool normal_abdominal(FieldReader& reader) {
    if (reader.read_bit()) {
        say_each({"Normal abdominal exam...", "Abdomen soft, nontender, not distended.",
                  "No masses or organomegaly. Bowel sounds positive."});
    }
    return true;
}

bool normal_uro_genital(FieldReader& reader) {
    if (reader.read_bit()) {
        say_each({"Normal external genitalia."});
    }
    return true;
}

bool normal_musculo_skeletal(FieldReader& reader) {
    if (reader.read_bit()) {
        // The second and third texts are one sentence in two pieces. Neither carries a blank at
        // the join, so the pieces rely on the buffer to join them and must stay in this order.
        say_each({"Normal musculo-skeletal exam...", "Normal musculo/skeletal development with",
                  "no gross deformities.", "Normal movement. No muscle wasting."});
    }
    return true;
}

bool normal_skin(FieldReader& reader) {
    if (reader.read_bit()) {
        say_each({"Normal skin exam...", "Teguments are normal without evidence of severe",
                  "dehydration, jaundice, cyanosis or pallor."});
    }
    return true;
}

bool normal_neuro_psychiatric(FieldReader& reader) {
    if (reader.read_bit()) {
        // The pieces break in the middle of sentences, so none can be removed or moved alone.
        say_each({"Normal neuro/psychiatric exam...",
                  "Patient is awake, alert and has appropriate affect without",
                  "evidence of severe anxiety or distress. Does not appear",
                  "to be grossly intoxicated and behaviour is rational.",
                  "Cranial nerves II-VII are grossly intact.",
                  "Speech is normal. No gross movement deficits."});
    }
    return true;
}

// One row of the lookup table: the tag a template may carry and the rule that tells such a field.
struct CustomNarrative {
    const char* tag;
    CustomRule rule;
};

// The tags are keys that must equal the template's text byte for byte, so a spelling such as
// "palsey" cannot be changed here alone: its fields would end in the unknown-id check. The array
// size must match the number of rows, since a surplus row would hold a null tag, which strcmp must
// not be given.
constexpr std::array<CustomNarrative, 14> kCustomNarratives = {{
    {"hpi::presented immediately", presented_immediately},
    {"guic+/-", guaiac},
    {"hrs/mins dual edit", hours_minutes},
    {"massive eye palsey composite", eye_palsy},
    {"Normal HEENT exam", normal_heent},
    {"Normal neck exam", normal_neck},
    {"Normal cardio vascular exam", normal_cardio_vascular},
    {"Normal chest/lung exam", normal_chest_lung},
    {"Normal abdominal exam", normal_abdominal},
    {"Normal uro-genital exam", normal_uro_genital},
    {"Normal musculo-skeletal exam", normal_musculo_skeletal},
    {"Normal skin exam", normal_skin},
    {"Normal neuro/psychiatric exam", normal_neuro_psychiatric},
    {"Obtunded or Comatose", obtunded_or_comatose},
}};

}  // namespace

bool custom_field_output(FieldReader& reader) {
    const dsstring& tag = reader.entry().printIdTag;
    // An untagged field is an ordinary one; false sends it to the rule of its type.
    if (tag.length() == 0) {
        return false;
    }
    for (const CustomNarrative& narrative : kCustomNarratives) {
        if (std::strcmp(tag.c_str(), narrative.tag) == 0) {
            return narrative.rule(reader);
        }
    }
    check_assertion(false, "Unknown id string in custom_field_output");
    // If the check returns, true still keeps the type rule from telling the field.
    return true;
}

}  // namespace talvo
