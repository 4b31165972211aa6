// Procedure indications: the table from procedure label to indication, and the indication
// line under a procedure's heading.
#include "printout/procedure_indications.h"

#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "printout/vbuffer.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::read_file;
using testing_support::TempDir;

// A procedure block as the printout driver builds it, with text when said is not empty.
std::string procedure_block(const char* procedure, const char* said) {
    // An empty job name keeps the printer out, so the text file is the one rendering to compare.
    // Lines gather in the shared V-buffer and reach the file when close() runs, so the read has to
    // come last.
    TempDir dir;
    std::string path = dir.file("printout.txt");
    Vbuffer& vb = vbuffer();
    vb.open("", path.c_str());
    vb.add_heading(0, "Procedures - %s", procedure);
    print_indication(procedure);
    // Without text the block holds just its heading and indication, the case the silent test
    // needs.
    if (said[0] != '\0') {
        vb.add_text("%s", said);
    }
    vb.end_block();
    vb.close();
    return read_file(path);
}

TEST(ProcedureIndications, EveryProcedure) {
    struct Case {
        const char* procedure;
        const char* indication;
    };
    const Case cases[] = {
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
    };
    for (const Case& c : cases) {
        // For "Nasal Pack" the heading has 13 + 10 = 23 characters and "Indication: Bleeding." has
        // 12 + 8 + 1 = 21, so 23 and 21 dashes are expected below them.
        std::string heading = "Procedures - " + std::string(c.procedure);
        std::string line = "Indication: " + std::string(c.indication) + ".";
        EXPECT_EQ(procedure_block(c.procedure, "Done."),
                  "\n\n" + heading + "\n" + std::string(heading.size(), '-') + "\n\n\n" + line +
                      "\n" + std::string(line.size(), '-') + "\n    Done.")
            << c.procedure;
    }
}

// An indication does not count as content: when no text follows it, the block is dropped together
// with its heading.
TEST(ProcedureIndications, SilentProcedurePrintsNeitherHeadingNorIndication) {
    EXPECT_EQ(procedure_block("Nasal Pack", ""), "");
}

TEST(ProcedureIndications, UnknownProcedure) {
    // Near misses in case, final period and trailing space, and the empty label: a label must
    // match the table exactly. "N.G. Tube Place" fails for want of its period, "Nasal Pack." for
    // having one.
    for (const char* label :
         {"nasal pack", "N.G. Tube Place", "Pericardiocent", "CPR ", "", "Nasal Pack."}) {
        EXPECT_EQ(find_indication(label), nullptr) << label;
        Vbuffer& vb = vbuffer();
        vb.open("", "");
        EXPECT_EQ(assertion_message([&] { print_indication(label); }),
                  "No indication for procedure")
            << label;
        // The failed check leaves the printout open in the shared V-buffer, so it is dropped
        // before the next label opens another.
        vb.abandon();
    }
}

}  // namespace
}  // namespace talvo
