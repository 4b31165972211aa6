// Field narration: the sentence of each field type, the labelled groups, and the print
// controls that silence a field or end a group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "narration_test_support.h"

namespace talvo {
namespace {

using testing_support::FieldValues;
using testing_support::said;

// A case brings its own template as well as its values. The vector counts from 0 but the map's
// keys are field numbers from 1, so key 2 sets fields[1].
struct Case {
    const char* name;
    std::vector<std::string> fields;  // inner lines of each field block
    FieldValues values;
    const char* expected;  // what the subsection says; "" for nothing
};

// The template is compiled anew for each case, and the case name is added to a failure because
// every row fails at this same line.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(said(c.fields, c.values), c.expected) << c.name;
    }
}

// Takes a single bit. Other tests also use it as the field that follows, to see what an earlier
// field left behind.
const std::string kCheckbox = "FIELD TYPE = checkbox\nLABEL = nausea\n";

// A yes/no has two bits, yes then no, and only a lone no adds " - no"; with both set the plain
// form is said. A trailing label joins the item before that ending, as in "Fever last week - no.",
// whereas a plain radio leaves it out.
TEST(NarrationTypes, CheckboxYesnoRadioHardcoded) {
    const std::string yesno = "FIELD TYPE = yesno\nLABEL = fever\n";
    run_cases({
        {"hardcoded", {"FIELD TYPE = hardcoded\nLABEL = logo\n"}, {}, ""},
        {"checkbox ticked", {kCheckbox}, {{1, {"1"}}}, "Nausea."},
        {"checkbox with T",
         {kCheckbox + "TRAILING LABEL = since noon\n"},
         {{1, {"1"}}},
         "Nausea since noon."},
        {"checkbox clear", {kCheckbox}, {{1, {"0"}}}, ""},
        {"yesno yes", {yesno}, {{1, {"1", "0"}}}, "Fever."},
        {"yesno no", {yesno}, {{1, {"0", "1"}}}, "Fever - no."},
        {"yesno both: the plain form", {yesno}, {{1, {"1", "1"}}}, "Fever."},
        {"yesno neither", {yesno}, {{1, {"0", "0"}}}, ""},
        {"yesno with T",
         {yesno + "TRAILING LABEL = last week\n"},
         {{1, {"0", "1"}}},
         "Fever last week - no."},
        {"radio", {"FIELD TYPE = radio\nLABEL = regular\n"}, {{1, {"1"}}}, "Regular."},
        {"radio ignores T",
         {"FIELD TYPE = radio\nLABEL = regular\nTRAILING LABEL = rate\n"},
         {{1, {"1"}}},
         "Regular."},
        {"radio clear", {"FIELD TYPE = radio\nLABEL = regular\n"}, {{1, {"0"}}}, ""},
    });
}

TEST(NarrationTypes, ValueFields) {
    // The first label goes before the value and the second after it. A trailing label attaches to
    // the first one, so "pain" with "score" and the value 7 becomes "Pain score 7 out of 10."
    const std::string popup = "FIELD TYPE = popup list\nLABEL = pain\nLABEL = out of 10\n";
    // An empty value silences the whole field, labels included, and a field missing from the map
    // counts as empty. With two values one is enough: {"", "oral"} still says all three labels
    // around the gap, "Temperature degrees oral route."
    run_cases({
        {"popup list", {popup}, {{1, {"7"}}}, "Pain 7 out of 10."},
        {"popup list with T",
         {popup + "TRAILING LABEL = score\n"},
         {{1, {"7"}}},
         "Pain score 7 out of 10."},
        {"popup list empty", {popup}, {{1, {""}}}, ""},
        {"edit",
         {"FIELD TYPE = edit\nLABEL = weight\nLABEL = kg\n"},
         {{1, {"70"}}},
         "Weight 70 kg."},
        {"edit without labels", {"FIELD TYPE = edit\n"}, {{1, {"walked in"}}}, "Walked in."},
        {"trigger field",
         {"FIELD TYPE = trigger field\nLABEL = onset\n"},
         {{1, {"sudden"}}},
         "Onset sudden."},
        {"multiline edit",
         {"FIELD TYPE = multiline edit\nLABEL = history\n"},
         {{1, {"fell from a ladder"}}},
         "History fell from a ladder."},
        {"multiline edit without labels",
         {"FIELD TYPE = multiline edit\n"},
         {{1, {"fell from a ladder"}}},
         "Fell from a ladder."},
        {"multiline edit empty", {"FIELD TYPE = multiline edit\nLABEL = history\n"}, {}, ""},
        {"timestamp",
         {"FIELD TYPE = timestamp\nLABEL = seen at\n"},
         {{1, {"10:42"}}},
         "Seen at 10:42."},
        // Without labels the blank before the value stays: two blanks after earlier text.
        {"timestamp without labels",
         {kCheckbox, "FIELD TYPE = timestamp\n"},
         {{1, {"1"}}, {2, {"10:42"}}},
         "Nausea.  10:42."},
        {"edit popup",
         {"FIELD TYPE = edit popup\nLABEL = temperature\nLABEL = degrees\n"},
         {{1, {"38.5", "oral"}}},
         "Temperature 38.5 degrees oral."},
        {"edit popup, second value only",
         {"FIELD TYPE = edit popup\nLABEL = temperature\nLABEL = degrees\nLABEL = route\n"},
         {{1, {"", "oral"}}},
         "Temperature degrees oral route."},
        {"edit popup empty", {"FIELD TYPE = edit popup\nLABEL = temperature\n"}, {}, ""},
    });
}

// The two answer bits come first and the strings after them. The answer is required: a value with
// neither bit set says nothing, however complete it is. Given an answer, the values and their
// labels go in parentheses behind it, and the parentheses disappear when there is no value.
TEST(NarrationTypes, YesnoWithValues) {
    const std::string popup =
        "FIELD TYPE = yesno popup\nLABEL = cough\nLABEL = productive of\nLABEL = sputum\n";
    // The second and third labels surround the first value and the second value closes the text:
    // "x", "3", "times,", "bloody". When the first value is empty both labels stay, giving "(x
    // times, bloody)".
    const std::string edit_popup =
        "FIELD TYPE = yesno edit popup\nLABEL = vomiting\nLABEL = x\nLABEL = times,\n";
    // The trailing label goes with the item outside the parentheses, ahead of " - no", while
    // "since" stays inside with the value.
    const std::string edit = "FIELD TYPE = yesno edit\nLABEL = chest pain\nLABEL = since\n";
    run_cases({
        {"yesno popup",
         {popup},
         {{1, {"1", "0", "yellow"}}},
         "Cough (productive of yellow sputum)."},
        {"yesno popup no value", {popup}, {{1, {"0", "1", ""}}}, "Cough - no."},
        {"yesno popup value, no answer", {popup}, {{1, {"0", "0", "yellow"}}}, ""},
        {"yesno edit popup",
         {edit_popup},
         {{1, {"1", "0", "3", "bloody"}}},
         "Vomiting (x 3 times, bloody)."},
        {"yesno edit popup, second only",
         {edit_popup},
         {{1, {"0", "1", "", "bloody"}}},
         "Vomiting - no (x times, bloody)."},
        {"yesno edit popup, no values", {edit_popup}, {{1, {"0", "1"}}}, "Vomiting - no."},
        {"yesno edit popup, no answer", {edit_popup}, {{1, {"0", "0", "3", "bloody"}}}, ""},
        {"yesno edit", {edit}, {{1, {"1", "0", "noon"}}}, "Chest pain (since noon)."},
        {"yesno edit with T",
         {edit + "TRAILING LABEL = today\n"},
         {{1, {"0", "1", "noon"}}},
         "Chest pain today - no (since noon)."},
    });
}

// Unlike the yes/no kinds, a box isn't needed for the field to speak: either the box or a value is
// enough, and only when both are missing is the field silent. The values follow the label
// directly, without parentheses.
TEST(NarrationTypes, CheckboxWithValues) {
    const std::string popup = "FIELD TYPE = checkbox popup\nLABEL = discharge\nLABEL = colour\n";
    // The labels are said whether or not their values are there, so a ticked box alone reads
    // "Laceration cm edges." That case gives one value for three places, which leaves the two
    // strings empty.
    const std::string edit_popup =
        "FIELD TYPE = checkbox edit popup\nLABEL = laceration\nLABEL = cm\nLABEL = edges\n";
    // A trailing label comes between the label and the value here: "allergy to", "drugs:",
    // "sulfa".
    const std::string edit = "FIELD TYPE = checkbox edit\nLABEL = allergy to\n";
    run_cases({
        {"checkbox popup ticked", {popup}, {{1, {"1", ""}}}, "Discharge colour."},
        // The box clear but a value chosen still says the sentence.
        {"checkbox popup value only", {popup}, {{1, {"0", "green"}}}, "Discharge green colour."},
        {"checkbox popup nothing", {popup}, {{1, {"0", ""}}}, ""},
        {"checkbox edit popup",
         {edit_popup},
         {{1, {"1", "2", "linear"}}},
         "Laceration 2 cm linear edges."},
        {"checkbox edit popup, box only", {edit_popup}, {{1, {"1"}}}, "Laceration cm edges."},
        {"checkbox edit popup nothing", {edit_popup}, {}, ""},
        {"checkbox edit value only", {edit}, {{1, {"0", "penicillin"}}}, "Allergy to penicillin."},
        {"checkbox edit with T",
         {edit + "TRAILING LABEL = drugs:\n"},
         {{1, {"1", "sulfa"}}},
         "Allergy to drugs: sulfa."},
        {"checkbox edit nothing", {edit}, {{1, {"0", ""}}}, ""},
    });
}

TEST(NarrationTypes, Sides) {
    // Four bits: yes, no, right, left. Sides without an answer say nothing.
    const std::string yesno = "FIELD TYPE = yesno rgtlft\nLABEL = swelling\n";
    // Three bits: the box, right, left. A side alone is enough to say the sentence, as {"0", "1",
    // "0"} shows.
    const std::string checkbox = "FIELD TYPE = checkbox rgtlft\nLABEL = swelling\n";
    // Two bits, right then left, with no box or answer in front, so at least one side has to be
    // set.
    const std::string sides = "FIELD TYPE = rgtlft\nLABEL = ptosis\n";
    // All three kinds share the wording for the sides: a single side is told as "only", and both
    // together become one phrase, not a list of two.
    run_cases({
        {"yesno rgtlft right", {yesno}, {{1, {"1", "0", "1", "0"}}}, "Swelling (Right only)."},
        {"yesno rgtlft no, both",
         {yesno},
         {{1, {"0", "1", "1", "1"}}},
         "Swelling - no (Both right and left)."},
        {"yesno rgtlft no sides", {yesno}, {{1, {"1", "0", "0", "0"}}}, "Swelling."},
        {"yesno rgtlft sides only", {yesno}, {{1, {"0", "0", "1", "1"}}}, ""},
        {"checkbox rgtlft right", {checkbox}, {{1, {"0", "1", "0"}}}, "Swelling (Right only)."},
        {"checkbox rgtlft box", {checkbox}, {{1, {"1", "0", "0"}}}, "Swelling."},
        {"checkbox rgtlft left with T",
         {checkbox + "TRAILING LABEL = of the knee\n"},
         {{1, {"1", "0", "1"}}},
         "Swelling of the knee (Left only)."},
        {"checkbox rgtlft nothing", {checkbox}, {{1, {"0", "0", "0"}}}, ""},
        {"rgtlft both", {sides}, {{1, {"1", "1"}}}, "Ptosis (Both right and left)."},
        {"rgtlft left", {sides}, {{1, {"0", "1"}}}, "Ptosis (Left only)."},
        {"rgtlft nothing", {sides}, {{1, {"0", "0"}}}, ""},
    });
}

TEST(NarrationTypes, BodyLocations) {
    // The whole block is one value, a list of location numbers. In "72,73" the two numbers are
    // told as "Knee - right, Knee - left", and 0 and 141 are the two ends of the range.
    const std::string bodyloc = "FIELD TYPE = bodyloc\nLABEL = tenderness\nDIAGRAM = legs\n";
    // The block comes third, after the yes and no bits. Its locations are put in parentheses
    // without the word "location", and they are silent when no answer is set.
    const std::string yesno = "FIELD TYPE = yesno bodyloc\nLABEL = pain\nDIAGRAM = torso\n";
    // The box comes first and the block second. A location alone is enough to speak, as with the
    // other checkbox kinds.
    const std::string checkbox = "FIELD TYPE = checkbox bodyloc\nLABEL = rash\n";
    // The last case guards the storage layout. Field 1 leaves its block out of the values, yet the
    // block still takes its place, so the bit of field 2 is read beyond it; a wrong block size
    // would lose "Nausea."
    run_cases({
        {"bodyloc",
         {bodyloc},
         {{1, {"72,73"}}},
         "Tenderness, location: Knee - right, Knee - left."},
        {"bodyloc first and last locations",
         {bodyloc},
         {{1, {"0,141"}}},
         "Tenderness, location: Eye - right, Periumbilical."},
        // A label that names the location already gets no ", location:".
        {"bodyloc label with location",
         {"FIELD TYPE = bodyloc\nLABEL = pain location\n"},
         {{1, {"8"}}},
         "Pain location Lip."},
        {"bodyloc with T",
         {bodyloc + "TRAILING LABEL = on palpation\n"},
         {{1, {"84"}}},
         "Tenderness on palpation, location: Heel - right."},
        {"bodyloc nothing", {bodyloc}, {}, ""},
        {"yesno bodyloc",
         {yesno},
         {{1, {"1", "0", "16,17"}}},
         "Pain (Chest - right, Chest - left)."},
        {"yesno bodyloc no", {yesno}, {{1, {"0", "1"}}}, "Pain - no."},
        {"yesno bodyloc locations only", {yesno}, {{1, {"0", "0", "16"}}}, ""},
        {"checkbox bodyloc", {checkbox}, {{1, {"0", "26"}}}, "Rash, location: Arm - upper right."},
        // Ticked without a location: the label and T, no ", location:".
        {"checkbox bodyloc box only",
         {checkbox + "TRAILING LABEL = diffuse\n"},
         {{1, {"1"}}},
         "Rash diffuse."},
        {"checkbox bodyloc nothing", {checkbox}, {{1, {"0"}}}, ""},
        // The block is the field's last dbid: the next field's bit follows its 142 bits.
        {"yesno bodyloc then checkbox",
         {yesno, kCheckbox},
         {{1, {"0", "1"}}, {2, {"1"}}},
         "Pain - no. Nausea."},
    });
}

TEST(NarrationTypes, Pairs) {
    // Both bits set make one sentence with the labels joined by a comma, the second in lower case.
    const std::string radio = "FIELD TYPE = radio pair\nLABEL = obtunded\nLABEL = comatose\n";
    // Each ticked box makes a sentence of its own, so both together give "Alert. Oriented." where
    // the radio pair would give one sentence.
    const std::string checkbox = "FIELD TYPE = checkbox pair\nLABEL = alert\nLABEL = oriented\n";
    // In both kinds the trailing label comes after the full stop and isn't capitalized: "Comatose.
    // state noted". With neither bit set it isn't said either, so it can't stand alone.
    run_cases({
        {"radio pair first", {radio}, {{1, {"1", "0"}}}, "Obtunded."},
        {"radio pair second", {radio}, {{1, {"0", "1"}}}, "Comatose."},
        {"radio pair both", {radio}, {{1, {"1", "1"}}}, "Obtunded, comatose."},
        {"radio pair with T",
         {radio + "TRAILING LABEL = state noted\n"},
         {{1, {"0", "1"}}},
         "Comatose. state noted"},
        {"radio pair nothing", {radio}, {{1, {"0", "0"}}}, ""},
        {"checkbox pair both", {checkbox}, {{1, {"1", "1"}}}, "Alert. Oriented."},
        {"checkbox pair second with T",
         {checkbox + "TRAILING LABEL = x3\n"},
         {{1, {"0", "1"}}},
         "Oriented. x3"},
        {"checkbox pair nothing", {checkbox + "TRAILING LABEL = x3\n"}, {{1, {"0", "0"}}}, ""},
    });
}

TEST(NarrationTypes, LabelledGroups) {
    // A label is a field too and takes a number although it has no values; that is why the values
    // in these groups start at key 2.
    const std::string onset = "FIELD TYPE = label\nLABEL = onset\n";
    // This label already contains a colon and is printed without another one at its end, while
    // "onset" comes out as "Onset:".
    const std::string severity = "FIELD TYPE = bold label\nLABEL = Pain: severity\n";
    const std::string edit = "FIELD TYPE = edit\n";
    // A label is held back until a field of its group has text. In the second case the edit of
    // field 2 is empty, so the checkbox of field 3 gets the heading: "Onset: Nausea." A group that
    // stays silent up to the next label leaves no trace, and a field that ends the group is itself
    // still told under the label.
    run_cases({
        {"label and text", {onset, edit}, {{2, {"2 days ago"}}}, "Onset: 2 days ago."},
        {"the group holds the fields that follow",
         {onset, edit, kCheckbox},
         {{3, {"1"}}},
         "Onset: Nausea."},
        {"the next label closes the group",
         {onset, edit, severity, edit},
         {{2, {"sudden"}}, {4, {"7"}}},
         "Onset: Sudden. Pain: severity 7."},
        {"a silent group leaves no label",
         {onset, edit, severity, edit},
         {{4, {"7"}}},
         "Pain: severity 7."},
        {"end labeled group",
         {onset, edit + "PRINTCON END LABELED GROUP\n", kCheckbox},
         {{2, {"sudden"}}, {3, {"1"}}},
         "Onset: Sudden. Nausea."},
    });
}

TEST(NarrationTypes, SuppressedAndGroupEndingFields) {
    const std::string onset = "FIELD TYPE = label\nLABEL = onset\n";
    // The bit is set in the cases below, so the silence comes from the print control and not from
    // an empty field.
    const std::string suppressed = kCheckbox + "PRINTCON SUPPRESS\n";
    // Ending a group has to work even when the ending field prints nothing. The fields are
    // numbered label 1, silent field 2, "pain" 3: with the group still open the result is "Onset:
    // Pain.", with it ended just "Pain." In the last case field 2 has no value, so its paragraph
    // isn't said, but its end of group still counts.
    run_cases({
        {"suppressed says nothing", {suppressed}, {{1, {"1"}}}, ""},
        // The group stays open: its label heads the next field's text.
        {"suppressed within a group",
         {onset, suppressed, "FIELD TYPE = checkbox\nLABEL = pain\n"},
         {{2, {"1"}}, {3, {"1"}}},
         "Onset: Pain."},
        // A suppressed field still ends the group: the label that no text followed is gone.
        {"suppressed ends the group",
         {onset, suppressed + "PRINTCON END LABELED GROUP\n",
          "FIELD TYPE = checkbox\nLABEL = pain\n"},
         {{2, {"1"}}, {3, {"1"}}},
         "Pain."},
        // So does a field told by its custom narrative.
        {"custom field ends the group",
         {onset,
          "FIELD TYPE = checkbox\nPRINTCON IDTAG = Normal neck exam\n"
          "PRINTCON END LABELED GROUP\n",
          "FIELD TYPE = checkbox\nLABEL = pain\n"},
         {{3, {"1"}}},
         "Pain."},
    });
}

}  // namespace
}  // namespace talvo
