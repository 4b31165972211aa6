// Custom narratives: the fields told by their print id tag, and the obtunded and comatose
// notices put under the patient heading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "narration_test_support.h"
#include "printout/print_patient_record.h"
#include "printout/vbuffer.h"
#include "recording_printer.h"

namespace talvo {
namespace {

using testing_support::printout_of;
using testing_support::said;
using testing_support::unwrapped;

// The tag goes in as one more inner line of the field block, so lines has to end with a newline
// already.
std::string tagged(const std::string& lines, const std::string& tag) {
    return lines + "PRINTCON IDTAG = " + tag + "\n";
}

// One set of values for a field that all cases of a call share; expected is the subsection's text,
// empty when nothing is printed.
struct Case {
    const char* name;
    std::vector<std::string> values;
    const char* expected;
};

// Each case compiles and prints its own chart with the field as number 1, so no state of one case
// reaches the next.
void run_cases(const std::string& field, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(said({field}, {{1, c.values}}), c.expected) << c.name;
    }
}

// The first bit decides alone: with both bits set the strings "2" and "hours" are dropped. Strings
// without either bit say nothing, so the values never speak for themselves here.
TEST(NarrationCustom, PresentedImmediately) {
    // Bits a, b, then strings s1, s2; the labels of the field are not said.
    run_cases(
        tagged("FIELD TYPE = yesno edit popup\nLABEL = presented\n", "hpi::presented immediately"),
        {
            {"immediately", {"1", "0", "", ""}, "Presented immediately."},
            {"both bits", {"1", "1", "2", "hours"}, "Presented immediately."},
            {"after", {"0", "1", "2", "hours"}, "Presented after 2 hours."},
            {"neither", {"0", "0", "2", "hours"}, ""},
        });
}

// The popup list comes first among the subfields, so its string is the first value and the two
// check boxes follow as positive and negative. Both results can be said at once, positive first,
// and a value with neither box ticked still gives a sentence.
TEST(NarrationCustom, Guaiac) {
    // String v, bits pos and neg, label L0.
    run_cases(tagged("FIELD TYPE = composite\nSUBFIELD TYPE = popup list\nSUBFIELD LABEL = stool\n"
                     "SUBFIELD TYPE = checkbox\nSUBFIELD TYPE = checkbox\n",
                     "guic+/-"),
              {
                  {"negative", {"brown", "0", "1"}, "Brown stool, GUIC negative."},
                  {"positive", {"black", "1", "0"}, "Black stool, GUIC positive."},
                  {"both", {"maroon", "1", "1"}, "Maroon stool, GUIC positive, GUIC negative."},
                  {"value only", {"brown", "0", "0"}, "Brown stool."},
                  // The blank after an empty value stays; the printout drops it at the start
                  // of the line, and nothing upper-cases the label.
                  {"no value", {"", "1", "0"}, "stool, GUIC positive."},
                  {"nothing", {"", "0", "0"}, ""},
              });
}

// The first label opens the sentence and each value brings its own unit label along. An empty
// value drops its unit too, so {"", "20"} reads "Duration 20 minutes." with no "hours" left over.
TEST(NarrationCustom, HoursMinutes) {
    run_cases(tagged("FIELD TYPE = edit popup\nLABEL = duration\nLABEL = hours\nLABEL = minutes\n",
                     "hrs/mins dual edit"),
              {
                  {"hours", {"3", ""}, "Duration 3 hours."},
                  {"minutes", {"", "20"}, "Duration 20 minutes."},
                  {"both", {"3", "20"}, "Duration 3 hours 20 minutes."},
                  {"neither", {"", ""}, ""},
              });
    // With no labels at all, the value stands alone and no stray blanks are left around it.
    EXPECT_EQ(said({tagged("FIELD TYPE = edit popup\n", "hrs/mins dual edit")}, {{1, {"3", ""}}}),
              "3.");
}

// 16 bits: a yes/no, then 14 check boxes.
std::string eye_palsy_field(const std::string& extra = "") {
    std::string lines =
        "FIELD TYPE = composite\nSUBFIELD TYPE = yesno\nSUBFIELD LABEL = eye palsy\n";
    // The yes/no takes bits 0 and 1, so these 14 boxes are bits 2 to 15.
    for (int i = 0; i < 14; ++i) {
        lines += "SUBFIELD TYPE = checkbox\n";
    }
    // The extra lines go in before the tag line, which stays the last line of the block.
    return tagged(lines + extra, "massive eye palsey composite");
}

// Builds the value list from bit positions, so a case names only what is set: {0, 3, 12} gives 16
// strings with "1" at those three places. Positions have to lie in 0 to 15, since the indexing is
// unchecked.
std::vector<std::string> eye_bits(std::initializer_list<int> set) {
    std::vector<std::string> bits(16, "0");
    for (int bit : set) {
        bits[static_cast<std::size_t>(bit)] = "1";
    }
    return bits;
}

// Bits 0 and 1 are the answer and the rest are findings, grouped by eye with the eye named once.
// For {0, 3, 12}, bit 3 is right eye, left and bit 12 is right eye, CN VI, giving "(RIGHT EYE,
// left, CN VI)". Findings without an answer say nothing.
TEST(NarrationCustom, EyePalsy) {
    run_cases(eye_palsy_field(),
              {
                  {"right eye", eye_bits({0, 3, 12}), "Eye palsey (RIGHT EYE, left, CN VI)."},
                  {"left eye, no", eye_bits({1, 4, 9}), "Eye palsey - no (LEFT EYE, right, down)."},
                  // Both eyes: the two texts separated by "; ".
                  {"both eyes", eye_bits({0, 6, 8, 15}),
                   "Eye palsey (RIGHT EYE, up; LEFT EYE, up, CN VI)."},
                  {"answer only", eye_bits({0}), "Eye palsey."},
                  {"eyes without an answer", eye_bits({2, 5}), ""},
                  {"nothing", eye_bits({}), ""},
              });
    // The trailing label belongs to the item, so it comes before the " - no" of the answer.
    EXPECT_EQ(said({eye_palsy_field("TRAILING LABEL = noted\n")}, {{1, eye_bits({1})}}),
              "Eye palsey noted - no.");

    // Each of bits 2 to 15, in the order of the table.
    const char* findings[14] = {
        "RIGHT EYE, right",  "RIGHT EYE, left",  "LEFT EYE, right",  "LEFT EYE, left",
        "RIGHT EYE, up",     "RIGHT EYE, down",  "LEFT EYE, up",     "LEFT EYE, down",
        "RIGHT EYE, CN III", "RIGHT EYE, CN IV", "RIGHT EYE, CN VI", "LEFT EYE, CN III",
        "LEFT EYE, CN IV",   "LEFT EYE, CN VI",
    };
    // Bit 0 is set along with the tested bit because a finding needs an answer to be said. The
    // table starts at bit 2, hence the offset: bit 12 reads findings[10], "RIGHT EYE, CN VI".
    for (int bit = 2; bit < 16; ++bit) {
        EXPECT_EQ(said({eye_palsy_field()}, {{1, eye_bits({0, bit})}}),
                  "Eye palsey (" + std::string(findings[bit - 2]) + ").")
            << bit;
    }
}

// The tag alone picks the paragraph; the field's label "normal" is not part of any expected text.
// The tag's wording usually opens the paragraph, but the uro-genital one has a sentence of its
// own.
TEST(NarrationCustom, NormalExams) {
    struct Exam {
        const char* tag;
        const char* paragraph;
    };
    const Exam exams[] = {
        {"Normal HEENT exam",
         "Normal HEENT exam... Normocephalic, atraumatic. Pupils equal, round and responsive to "
         "light. Lips not cyanotic."},
        {"Normal neck exam", "Normal neck exam... Neck supple, nontender. No mass. No stridor."},
        {"Normal cardio vascular exam",
         "Normal cardio vascular exam... Heart regular rate and rythm. No murmur or bruit "
         "appreciated."},
        {"Normal chest/lung exam",
         "Normal chest/lung exam... Lungs clear, good air movement. No rales. No wheezing. Chest "
         "wall atraumatic."},
        {"Normal abdominal exam",
         "Normal abdominal exam... Abdomen soft, nontender, not distended. No masses or "
         "organomegaly. Bowel sounds positive."},
        {"Normal uro-genital exam", "Normal external genitalia."},
        {"Normal musculo-skeletal exam",
         "Normal musculo-skeletal exam... Normal musculo/skeletal development with no gross "
         "deformities. Normal movement. No muscle wasting."},
        {"Normal skin exam",
         "Normal skin exam... Teguments are normal without evidence of severe dehydration, "
         "jaundice, cyanosis or pallor."},
        {"Normal neuro/psychiatric exam",
         "Normal neuro/psychiatric exam... Patient is awake, alert and has appropriate affect "
         "without evidence of severe anxiety or distress. Does not appear to be grossly "
         "intoxicated and behaviour is rational. Cranial nerves II-VII are grossly intact. "
         "Speech is normal. No gross movement deficits."},
    };
    for (const Exam& exam : exams) {
        std::string field = tagged("FIELD TYPE = checkbox\nLABEL = normal\n", exam.tag);
        // These paragraphs are longer than a printed line, so the wraps are joined before
        // comparing; the table then doesn't depend on where lines break.
        EXPECT_EQ(unwrapped(said({field}, {{1, {"1"}}})), exam.paragraph) << exam.tag;
        // Bit clear: nothing, and the subsection heading stays unprinted.
        EXPECT_EQ(said({field}, {{1, {"0"}}}), "") << exam.tag;
    }
}

// The same field as in the loop above without its tag, which shows that the tag is what replaces
// the label by a paragraph.
TEST(NarrationCustom, UntaggedFieldIsToldByItsType) {
    EXPECT_EQ(said({"FIELD TYPE = checkbox\nLABEL = normal\n"}, {{1, {"1"}}}), "Normal.");
}

// The lines of a printout from the patient heading's dashes to the chief complaint.
std::string top_of_chart(const std::string& printout) {
    // The newline in the search text makes it match the end of the first dashed line, and 5 is the
    // length of "----\n", so the result starts on the line below.
    std::size_t from = printout.find("----\n") + 5;
    return printout.substr(from, printout.find("CHIEF COMPLAINT") - from);
}

// The first bit stands for the first label, obtunded, and the second for comatose.
const std::string kObtunded =
    tagged("FIELD TYPE = radio pair\nLABEL = obtunded\nLABEL = comatose\n", "Obtunded or Comatose");

TEST(NarrationCustom, ObtundedNoticeUnderThePatientHeading) {
    std::string printout = printout_of({kObtunded}, {{1, {"1", "0"}}});
    EXPECT_EQ(top_of_chart(printout),
              "        \n"
              "    \n"
              "    NOTE: PATIENT HISTORY AND EXAM LIMITED DUE TO OBTUNDED STATE.\n"
              "        Medical record number: A-77\n"
              "    \n\n");
    // The field is also told by its type rule where it stands.
    EXPECT_EQ(testing_support::subsection_text(printout), "Obtunded.");
}

TEST(NarrationCustom, ComatoseAndBothBits) {
    std::string comatose = printout_of({kObtunded}, {{1, {"0", "1"}}});
    EXPECT_NE(top_of_chart(comatose).find("    NOTE: PATIENT HISTORY AND EXAM LIMITED DUE TO "
                                          "COMATOSE STATE.\n"),
              std::string::npos);
    EXPECT_EQ(testing_support::subsection_text(comatose), "Comatose.");

    // With both bits set the notice names only the obtunded state, while the sentence in the
    // subsection still tells both.
    std::string both = printout_of({kObtunded}, {{1, {"1", "1"}}});
    EXPECT_NE(top_of_chart(both).find("OBTUNDED STATE"), std::string::npos);
    EXPECT_EQ(top_of_chart(both).find("COMATOSE"), std::string::npos);
    EXPECT_EQ(testing_support::subsection_text(both), "Obtunded, comatose.");

    // With no notice the medical record number follows the dashes directly, so the two blank lines
    // expected in the obtunded test come with the notice.
    std::string neither = printout_of({kObtunded}, {{1, {"0", "0"}}});
    EXPECT_EQ(top_of_chart(neither), "        Medical record number: A-77\n    \n\n");
    EXPECT_EQ(testing_support::subsection_text(neither), "");
}

// On the printer the notice is a bold line of its own at the body indent, between the patient
// heading and the medical record number.
TEST(NarrationCustom, ObtundedNoticeIsBoldOnThePrinter) {
    testing_support::TempDir dir;
    auto app = testing_support::compile_template_text(
        dir, testing_support::one_subsection_template({kObtunded}));
    testing_support::PatientSample sample;
    sample.chief_complaint = 1;
    Arecord rec;
    testing_support::make_chart_record(sample, *app, {{1, {"1", "0"}}}, rec);
    auto device = std::make_unique<testing_support::RecordingPrinter>();
    // Taken before the pointer is moved away: the printer object itself stays where it is, and the
    // test still needs to read what was drawn on it.
    testing_support::RecordingPrinter& printer = *device;
    vbuffer().install_printer(std::move(device));

    // The last argument sends the output to the installed printer instead of a text file, so the
    // path is left empty.
    print_patient_record_to(rec, *app, "", true);

    std::vector<std::string> texts;
    for (const auto& d : printer.drawn) {
        // Centered text and pieces made only of blanks are skipped, which leaves the body lines in
        // drawing order.
        if (!d.centered && d.text.find_first_not_of(' ') != std::string::npos) {
            // One string per piece, as text, point size, bold flag and x position, so that a
            // single comparison checks them all and a failure is readable.
            texts.push_back(d.text + " | " + std::to_string(d.points) + " " +
                            std::to_string(d.bold) + " | " + std::to_string(d.x));
        }
    }
    // Stops the test here when fewer pieces were drawn, because begin() + 3 below would run past
    // the end.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{
                  "Patient: DOE JOHN,  ID1, ID2 | 12 1 | 54",
                  "NOTE: PATIENT HISTORY AND EXAM LIMITED DUE TO OBTUNDED STATE. | 10 1 | 81",
                  "Medical record number: A-77 | 10 0 | 81",
              }));
}

// Each field adds its own notice under the heading. Field 2 is comatose and its notice is printed
// above that of field 1.
TEST(NarrationCustom, TwoNoticesTheLaterFirst) {
    std::string printout = printout_of({kObtunded, kObtunded}, {{1, {"1", "0"}}, {2, {"0", "1"}}});
    std::string top = top_of_chart(printout);
    std::size_t comatose = top.find("COMATOSE STATE");
    std::size_t obtunded = top.find("OBTUNDED STATE");
    // Both have to be found before the positions are compared: a missing obtunded notice would
    // give npos, the largest value, and pass the comparison.
    ASSERT_NE(comatose, std::string::npos) << top;
    ASSERT_NE(obtunded, std::string::npos) << top;
    EXPECT_LT(comatose, obtunded) << top;
}

}  // namespace
}  // namespace talvo
