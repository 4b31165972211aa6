// Composite fields: a row of subfields told as one sentence, by subfield kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "narration_test_support.h"
#include "support/trace.h"
#include "templates/field_record.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::field_record_of;
using testing_support::printout_of;
using testing_support::read_file;
using testing_support::said;
using testing_support::TempDir;

std::string composite(const std::string& lines) {
    return "FIELD TYPE = composite\n" + lines;
}

struct Case {
    const char* name;
    std::string field;
    std::vector<std::string> values;
    const char* expected;
};

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(said({c.field}, {{1, c.values}}), c.expected) << c.name;
    }
}

const std::string kChestPain =
    composite("SUBFIELD TYPE = yesno\nSUBFIELD LABEL = chest pain\nSUBFIELD TYPE = edit\n");

const std::string kRhythm = composite(
    "SUBFIELD LABEL = Rhythm\n"
    "SUBFIELD TYPE = radio\nLABEL = A\n"
    "SUBFIELD TYPE = radio\nLABEL = B\n"
    "SUBFIELD TYPE = radio\nLABEL = C\n");

TEST(NarrationComposite, YesnoNamedByTheLabelAfterIt) {
    run_cases({
        {"answered no, with an edit",
         kChestPain,
         {"0", "1", "since noon"},
         "Chest pain - no (since noon)."},
        {"answered yes", kChestPain, {"1", "0"}, "Chest pain."},
        {"trailing label in the item",
         kChestPain + "TRAILING LABEL = today\n",
         {"1", "0", "at rest"},
         "Chest pain today (at rest)."},
        {"labels after the yes/no go to the comment",
         composite("SUBFIELD TYPE = yesno\nSUBFIELD LABEL = fever\nSUBFIELD TYPE = edit\n"
                   "SUBFIELD LABEL = degrees\n"),
         {"1", "0", "39"},
         "Fever (39 degrees)."},
        {"nothing set", kChestPain, {"0", "0", ""}, ""},
    });
}

// A label before the yes/no: the row's text names the answer, so a "no" is never told as
// a finding.
TEST(NarrationComposite, YesnoAfterItsLabelIsToldAsAnAnswer) {
    const std::string fever = composite("SUBFIELD LABEL = fever\nSUBFIELD TYPE = yesno\n");
    run_cases({
        {"answered no", fever, {"0", "1"}, "Fever - no."},
        {"answered yes", fever, {"1", "0"}, "Fever."},
        {"unanswered", fever, {"0", "0"}, ""},
    });
}

// A yes/no left unanswered while another value of the row is set: the row is said in the
// plain form, never with the item of an earlier field.
TEST(NarrationComposite, UnansweredYesnoSaysThePlainText) {
    const std::string cough = "FIELD TYPE = yesno\nLABEL = cough\n";
    EXPECT_EQ(said({cough, kChestPain}, {{1, {"1", "0"}}, {2, {"0", "0", "since noon"}}}),
              "Cough. Since noon.");
    EXPECT_EQ(said({kChestPain}, {{1, {"0", "0", "since noon"}}}), "Since noon.");
    // Two yes/no subfields, the second answered: the item is the second's.
    const std::string two = composite(
        "SUBFIELD TYPE = yesno\nSUBFIELD LABEL = fever\n"
        "SUBFIELD TYPE = yesno\nSUBFIELD LABEL = chills\n");
    EXPECT_EQ(said({cough, two}, {{1, {"1", "0"}}, {2, {"0", "0", "0", "1"}}}),
              "Cough. Chills - no.");
}

TEST(NarrationComposite, Radios) {
    run_cases({
        // The first radio joins after a blank, the next after ", ".
        {"first and third", kRhythm, {"1", "0", "1"}, "Rhythm A, C."},
        {"one", kRhythm, {"0", "1", "0"}, "Rhythm B."},
        {"none", kRhythm, {"0", "0", "0"}, ""},
        // With no text before it the first radio adds no separator and the next a blank.
        {"radios first in the row",
         composite("SUBFIELD TYPE = radio\nLABEL = A\nSUBFIELD TYPE = radio\nLABEL = B\n"
                   "SUBFIELD TYPE = radio\nLABEL = C\n"),
         {"1", "1", "1"},
         "A B, C."},
    });
}

TEST(NarrationComposite, CheckboxesValuesAndLayoutKinds) {
    const std::string boxes = composite(
        "SUBFIELD TYPE = checkbox\nSUBFIELD LABEL = headache\n"
        "SUBFIELD TYPE = checkbox\nSUBFIELD LABEL = nausea\n");
    const std::string values = composite(
        "SUBFIELD LABEL = blood pressure\nSUBFIELD TYPE = edit\nSUBFIELD LABEL = /\n"
        "SUBFIELD TYPE = edit\nSUBFIELD TYPE = popup list\nSUBFIELD TYPE = trigger field\n");
    const std::string spaced = composite(
        "SUBFIELD LABEL = pulse\nSUBFIELD TYPE = linefeed\nSUBFIELD TYPE = tab\n"
        "SUBFIELD TYPE = edit\nSUBFIELD TYPE = move right\nSUBFIELD TYPE = move right to\n"
        "SUBFIELD LABEL = per minute\n");
    run_cases({
        // A check box adds no words; labels are joined whether or not their box is ticked.
        {"one box ticked", boxes, {"0", "1"}, "Headache nausea."},
        {"no box ticked", boxes, {"0", "0"}, ""},
        {"edit, popup list, trigger field",
         values,
         {"120", "80", "sitting", "left arm"},
         "Blood pressure 120 / 80 sitting left arm."},
        {"one value", values, {"", "", "", "left arm"}, "Blood pressure / left arm."},
        {"no value", values, {"", "", "", ""}, ""},
        {"line feed, tab, move right, move right to", spaced, {"72"}, "Pulse 72 per minute."},
    });
}

TEST(NarrationComposite, BoldLabelSubfieldActsAsLabel) {
    // A template cannot give a subfield the bold-label kind; one that holds it reads alike.
    std::string text = testing_support::subsection_text(
        printout_of({kChestPain}, {{1, {"0", "1", "at rest"}}}, [](Anappdefinition& app) {
            field_record::set_subfield_kind(field_record_of(app, 1), 1, 27);
        }));
    EXPECT_EQ(text, "Chest pain - no (at rest).");
}

TEST(NarrationComposite, UnknownSubfieldKindIsTracedAndFails) {
    TempDir dir;
    std::string trace = dir.file("trace.txt");
    trace_start(trace.c_str());
    std::string message = assertion_message([] {
        printout_of({kChestPain}, {{1, {"1", "0"}}}, [](Anappdefinition& app) {
            field_record::set_subfield_kind(field_record_of(app, 1), 1, 25);
        });
    });
    EXPECT_EQ(message, "Unknown Subfield type");
    EXPECT_NE(read_file(trace).find("Unknown composite subfield type: 25\n- subfield_num 1\n"
                                    "- label: chest pain\n"),
              std::string::npos)
        << read_file(trace);
}

}  // namespace
}  // namespace talvo
