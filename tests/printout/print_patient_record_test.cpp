// The printout driver: the chart's frame, its walk of sections and subsections, notes, the
// patient sentence, indications, and where the printout goes.
#include "printout/print_patient_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "common/test_support.h"
#include "printout/vbuffer.h"
#include "recording_printer.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::FieldValues;
using testing_support::make_chart_record;
using testing_support::PatientSample;
using testing_support::print_to_text;
using testing_support::read_file;
using testing_support::RecordingPrinter;
using testing_support::TempDir;
using testing_support::write_file;

std::string fixture(const std::string& name) {
    return std::string(TALVO_FIXTURES_DIR) + "/printout/" + name;
}

// directory_iterator gives the names in no fixed order, so comparing the result with a list is
// reliable only for an empty directory or a single file, as in the tests here.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// vbuffer() takes ownership of the printer, so the reference may be used only as long as vbuffer()
// keeps it. It is taken before the move, which leaves the pointer null.
RecordingPrinter& install_recording_printer() {
    auto printer = std::make_unique<RecordingPrinter>();
    RecordingPrinter& ref = *printer;
    vbuffer().install_printer(std::move(printer));
    return ref;
}

// The chart example: one subsection with a labelled group, a finding and an answer.
const FieldValues kExampleValues = {{2, {"2 days ago"}}, {3, {"left knee"}}, {4, {"0", "1"}}};

// The sample patient with the first chief complaint.
PatientSample first_complaint() {
    PatientSample sample;
    sample.chief_complaint = 1;
    return sample;
}

// Prints through print_patient_record with PrintoutDir naming a directory of dir.
class PrintPatientRecord : public testing::Test {
  protected:
    void SetUp() override {
        printouts = dir.file("printouts");
        std::filesystem::create_directory(printouts);
        // print_patient_record gets no path from its caller; it finds PrintoutDir through this
        // file, which lies in the directory TALVO_INSTALL_DIR names. Both paths are given with
        // their closing slash.
        write_file(dir.file("voskari.ini"), "[VOSKARI]\nPrintoutDir=" + printouts + "/\n");
        ::setenv("TALVO_INSTALL_DIR", (dir.path().string() + "/").c_str(), 1);
    }
    // The variable belongs to the whole process, so it is removed before another test can pick up
    // this test's directory.
    void TearDown() override { ::unsetenv("TALVO_INSTALL_DIR"); }

    std::unique_ptr<Anappdefinition> example_template() {
        auto app = std::make_unique<Anappdefinition>();
        app->build(fixture("chart_example.txt").c_str());
        return app;
    }

    TempDir dir;
    std::string printouts;
};

TEST_F(PrintPatientRecord, ChartExampleMatchesGoldenFile) {
    auto app = example_template();
    PatientSample sample = first_complaint();
    Arecord rec;
    make_chart_record(sample, *app, kExampleValues, rec);
    RecordingPrinter& printer = install_recording_printer();

    print_patient_record(rec, *app, true, false);

    // The file name is the patient's name and the two ids, joined by blanks.
    EXPECT_EQ(files_in(printouts), std::vector<std::string>{"DOE JOHN ID1 ID2.txt"});
    std::string golden = read_file(std::string(TALVO_GOLDEN_DIR) + "/chart_example.txt");
    // An empty golden text would match an empty printout, so the test stops here rather than pass
    // without comparing anything.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_file(printouts + "/DOE JOHN ID1 ID2.txt"), golden);
    EXPECT_TRUE(printer.events.empty());  // only to_file: no printer opened
    EXPECT_FALSE(vbuffer().file_open());
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// Tests that need only the text of a printout: print() hands it back through print_to_text,
// without an ini file or the environment variable. The template is compiled once for a test, while
// print() makes a new record at each call, so several patients can be printed in turn without
// values of one reaching the next.
class ChartWalk : public testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<Anappdefinition>();
        app->build(fixture("chart_walk.txt").c_str());
    }
    std::string print(const PatientSample& sample, const FieldValues& values = {}) {
        Arecord rec;
        make_chart_record(sample, *app, values, rec);
        return print_to_text(dir, rec, *app);
    }

    TempDir dir;
    std::unique_ptr<Anappdefinition> app;
};

// The social subsection has neither a value nor a note, so its heading is missing from the text,
// while HPI - Onset appears without any value because it carries the patient sentence. Note 0
// belongs to the chief complaint; like the findings, it is printed with a capital and a full stop.
// The values {"0", "1"} of field 1 give "Fever - no.".
TEST_F(ChartWalk, WholeChart) {
    PatientSample sample = first_complaint();
    sample.chief_complaint = 3;
    sample.notes = {{0, "pain began at work"}};
    std::string text = print(sample, {{1, {"0", "1"}}, {4, {"1"}}, {5, {"1"}}});
    // The whole text is compared, so blanks at line ends and empty lines count as well. Each
    // heading has as many dashes as characters, 28 under the patient line, and the closing line
    // ends without a line feed.
    EXPECT_EQ(text,
              "\n\nPatient: DOE JOHN,  ID1, ID2\n"
              "----------------------------\n"
              "        Medical record number: A-77\n"
              "    \n\n"
              "CHIEF COMPLAINT\n"
              "---------------\n"
              "    Chest, Chest pain\n"
              "    \n"
              "    Pain began at work.\n\n"
              "HISTORY - General\n"
              "-----------------\n"
              "    Fever - no.\n\n"
              "HPI - Onset\n"
              "-----------\n"
              "    Patient is a 42 year old Male.\n\n"
              "HPI\n"
              "---\n"
              "    Vomiting.\n\n"
              "Procedures - Nasal Pack\n"
              "-----------------------\n\n\n"
              "Indication: Bleeding.\n"
              "---------------------\n"
              "    Anterior packing. \n"
              "    \n"
              "    Reviewed and approved by: ___________________________");
}

// Complaints are numbered through all categories: Head holds 1 and 2, so 3 is the first one of
// Chest. Zero and negative numbers mean that none was assigned.
TEST_F(ChartWalk, ChiefComplaintDescriptions) {
    struct Case {
        std::int32_t number;
        const char* description;
    };
    const Case cases[] = {
        {0, "No chief complaint assigned"},
        {-3, "No chief complaint assigned"},
        {1, "Head, Headache"},
        {2, "Head, Migraine"},
        {3, "Chest, Chest pain"},  // the first of the later category, its label upper-cased
    };
    for (const Case& c : cases) {
        PatientSample sample = first_complaint();
        sample.chief_complaint = c.number;
        std::string text = print(sample);
        // The heading before and the line feed after the description are part of the search, so
        // the description must fill the whole line under the heading.
        EXPECT_NE(
            text.find("CHIEF COMPLAINT\n---------------\n    " + std::string(c.description) + "\n"),
            std::string::npos)
            << c.number << "\n"
            << text;
    }
}

// The unit comes from the two flags: neither set gives years, days alone gives days, and months
// gives months whether or not days is set. The age is a text that goes into the sentence as it
// stands, and the article is "a" for every number, as in "a 18 month old".
TEST_F(ChartWalk, PatientSentence) {
    struct Case {
        const char* age;
        bool months;
        bool days;
        bool male;
        const char* sentence;
    };
    const Case cases[] = {
        {"42", false, false, true, "Patient is a 42 year old Male."},
        {"67", false, false, false, "Patient is a 67 year old Female."},
        {"18", true, false, true, "Patient is a 18 month old Male."},
        {"3", false, true, false, "Patient is a 3 day old Female."},
        {"5", false, true, true, "Patient is a 5 day old Male."},
        {"7", true, true, false, "Patient is a 7 month old Female."},  // months wins
    };
    for (const Case& c : cases) {
        PatientSample sample = first_complaint();
        sample.age = c.age;
        sample.months = c.months;
        sample.days = c.days;
        sample.male = c.male;
        std::string text = print(sample);
        // The heading is part of the search because the sentence has to open the HPI - Onset
        // subsection, not merely occur somewhere in the chart.
        EXPECT_NE(text.find("HPI - Onset\n-----------\n    " + std::string(c.sentence)),
                  std::string::npos)
            << text;
    }
}

// Notes go by number: 1 and 2 are the two HISTORY subsections and 4 is the HPI one without a
// label. No field values are given, so the HISTORY headings appear only on account of their notes.
// Three combinations are covered: space without text, text without space, and both.
TEST_F(ChartWalk, NotesTextSpaceAndBoth) {
    PatientSample sample = first_complaint();
    sample.notes = {{2, "quit last year"}, {4, "twice"}};
    // These numbers ask for empty lines to write on. Number 4 also has a text, number 1 has none.
    sample.note_space = {1, 4};
    std::string text = print(sample);
    // Note 1, space only: the heading of a subsection whose fields say nothing, "Note:" and
    // the empty lines (the five line feeds join the paragraph after a blank).
    EXPECT_NE(text.find("HISTORY - General\n-----------------\n    \n    \n    Note:\n     \n"
                        "    \n    \n    \n    \n\nHISTORY - Social"),
              std::string::npos)
        << text;
    // Note 2, text only.
    EXPECT_NE(text.find("HISTORY - Social\n----------------\n    Quit last year.\n\nHPI - Onset"),
              std::string::npos)
        << text;
    // Note 4, text and space: no "Note:" line.
    EXPECT_NE(text.find("HPI\n---\n    Twice. \n    \n    \n    \n        \n    \n    Reviewed"),
              std::string::npos)
        << text;
}

TEST_F(ChartWalk, MedicalRecordNumberAndLayout) {
    // An empty number drops its whole line, label included, but the empty line that follows the
    // heading stays.
    PatientSample sample = first_complaint();
    sample.mrn = "";
    std::string text = print(sample);
    EXPECT_NE(text.find("----------------------------\n    \n\nCHIEF COMPLAINT"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Medical record number"), std::string::npos);

    // Layout version 0: no medical record number; field data from bit 141 and string 135,
    // so the string that the current layout keeps the number in is the edit field's value.
    PatientSample old = first_complaint();
    old.layout_version = kOldLayoutVersion;
    // Both fields have to come out right: "Fever." depends on the position of the bits and "Smokes
    // 1 packs a day." on the position of the strings, so an error in either start shows up.
    text = print(old, {{1, {"1"}}, {2, {"1"}}});
    EXPECT_EQ(text.find("Medical record number"), std::string::npos) << text;
    EXPECT_NE(text.find("    Fever.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    Smokes 1 packs a day.\n"), std::string::npos) << text;
}

TEST_F(ChartWalk, HeadingKeepsNameTextAsPrinted) {
    PatientSample sample = first_complaint();
    // The tab and the byte 0x80 each come out as an underscore. The per cent signs must survive
    // unchanged, which would fail if the heading were ever used as a format string. The hex escape
    // has to stay at the end of the literal, since a hex digit after it would be read as part of
    // it.
    sample.name = "DOE %s\tJOHN\x80";
    sample.id1 = "100%";
    std::string text = print(sample);
    // rfind with position 0 can match only at the very start, so this tests that the printout
    // begins with the heading.
    EXPECT_EQ(text.rfind("\n\nPatient: DOE %s_JOHN_,  100%, ID2\n", 0), 0u) << text;
}

// The last two arguments choose the destinations, file first and printer second. One record goes
// to the printer alone and then to both; after that the record is rebuilt without a name.
TEST_F(PrintPatientRecord, DestinationsPrinterFileOrBoth) {
    auto app = example_template();
    PatientSample sample = first_complaint();
    Arecord rec;
    make_chart_record(sample, *app, kExampleValues, rec);
    RecordingPrinter& printer = install_recording_printer();

    print_patient_record(rec, *app, false, true);
    EXPECT_TRUE(files_in(printouts).empty());
    // front() and back() need at least one element, so the test stops here if the printer received
    // nothing.
    ASSERT_FALSE(printer.events.empty());
    EXPECT_EQ(printer.events.front(), "open_printer DOE JOHN");
    EXPECT_EQ(printer.events.back(), "close_printer");
    ASSERT_FALSE(printer.drawn.empty());
    // The first text drawn is the page header: the patient line with the page number added.
    EXPECT_EQ(printer.drawn.front().text, "Patient: DOE JOHN,  ID1, ID2, Page 1");

    // Without clearing, front() would still show the open_printer event of the first printout.
    printer.events.clear();
    print_patient_record(rec, *app, true, true);
    EXPECT_EQ(files_in(printouts), std::vector<std::string>{"DOE JOHN ID1 ID2.txt"});
    EXPECT_EQ(printer.events.front(), "open_printer DOE JOHN");

    // A record without a name still reaches the printer.
    sample.name = "";
    // make_chart_record fills the same record again, so the empty name replaces the old one before
    // printing.
    make_chart_record(sample, *app, kExampleValues, rec);
    printer.events.clear();
    print_patient_record(rec, *app, false, true);
    // With no patient name to use, the print job gets a fixed title.
    EXPECT_EQ(printer.events.front(), "open_printer TALVO Output");
}

// What the printer draws, one entry a text: "TEXT | points bold | x", x in points from the
// paper's left edge; page headers are marked "centred".
std::vector<std::string> drawn_layout(const RecordingPrinter& printer) {
    std::vector<std::string> layout;
    for (const RecordingPrinter::Drawn& d : printer.drawn) {
        // A centred text has no x worth comparing, so the word takes the place of the number.
        std::string place = d.centered ? "centred" : std::to_string(d.x);
        layout.push_back(d.text + " | " + std::to_string(d.points) + " " + std::to_string(d.bold) +
                         " | " + place);
    }
    return layout;
}

// The chart example on the printer: the page header centred in 8-point type, headings in
// 12-point bold at 0.75 inch (54 points) without dashes, group labels in 10-point bold and
// text in 10-point regular at 1.125 inch (81 points).
TEST_F(PrintPatientRecord, ChartExampleOnThePrinter) {
    // The positions follow from 5 points a character in the 10-point type: "Onset" takes 25 points
    // from 81 to 106, ": " 10 more to 116, a blank 5 to 121, and the 11 characters of "2 days
    // ago." 55 to 176. The label's colon is bold and the blank after it regular, so they are
    // separate texts. The blank at 366 is followed by the closing line back at 81.
    auto app = example_template();
    Arecord rec;
    make_chart_record(first_complaint(), *app, kExampleValues, rec);
    RecordingPrinter& printer = install_recording_printer();

    print_patient_record(rec, *app, false, true);

    EXPECT_EQ(drawn_layout(printer), (std::vector<std::string>{
                                         "Patient: DOE JOHN,  ID1, ID2, Page 1 | 8 0 | centred",
                                         "Patient: DOE JOHN,  ID1, ID2 | 12 1 | 54",
                                         "Medical record number: A-77 | 10 0 | 81",
                                         "CHIEF COMPLAINT | 12 1 | 54",
                                         "Head, Headache | 10 0 | 81",
                                         "HISTORY - General | 12 1 | 54",
                                         "Onset | 10 1 | 81",
                                         ":  | 10 1 | 106",
                                         "  | 10 0 | 116",
                                         "2 days ago. | 10 0 | 121",
                                         "  | 10 0 | 176",
                                         "Pain: location left knee. Fever - no. | 10 0 | 181",
                                         "  | 10 0 | 366",
                                         "Reviewed and approved by: "
                                         "___________________________ | 10 0 | 81",
                                     }));
}

// A procedure's indication on the printer: a line of its own under the procedure's heading,
// in 10-point regular type at the body indent.
TEST_F(ChartWalk, IndicationOnThePrinter) {
    Arecord rec;
    make_chart_record(first_complaint(), *app, {{5, {"1"}}}, rec);
    RecordingPrinter& printer = install_recording_printer();

    print_patient_record_to(rec, *app, "", true);

    std::vector<std::string> layout = drawn_layout(printer);
    // Without five entries, end() - 5 would point before the start of the vector.
    ASSERT_GE(layout.size(), 5u);
    // Only the end of the layout is compared, from the procedure's heading on. In the text file
    // the indication is a heading with dashes, here it is plain body text. The blank stands at 166
    // because "Anterior packing." has 17 characters of 5 points each after 81.
    EXPECT_EQ(std::vector<std::string>(layout.end() - 5, layout.end()),
              (std::vector<std::string>{
                  "Procedures - Nasal Pack | 12 1 | 54",
                  "Indication: Bleeding. | 10 0 | 81",
                  "Anterior packing. | 10 0 | 81",
                  "  | 10 0 | 166",
                  "Reviewed and approved by: ___________________________ | 10 0 | 81",
              }));
}

TEST_F(PrintPatientRecord, TraceOfAPrintout) {
    std::string trace = dir.file("trace.txt");
    // Tracing starts before the template is built, so the file may hold lines from that step too;
    // the checks therefore search for lines instead of comparing the whole text.
    trace_start(trace.c_str());
    auto app = example_template();
    Arecord rec;
    make_chart_record(first_complaint(), *app, kExampleValues, rec);
    print_patient_record(rec, *app, true, false);
    std::string text = read_file(trace);
    // Each entry is searched for on its own, so the order of the entries is not checked, though
    // the section lines within one entry must follow each other directly. The first line names the
    // printer before the file, the reverse of the argument order. The capacity figures are read
    // from rec after printing, so they agree only if the printout leaves the record's string store
    // as it was.
    for (const std::string& line : {
             std::string("PrintToPrinter 0, PrintToFile 1\n"),
             "Print file name: " + printouts + "/DOE JOHN ID1 ID2.txt\n",
             "Record str capacity " + std::to_string(rec.strstore_size()) + ", used " +
                 std::to_string(rec.strstore_size() - rec.strstore_free()) + ", free " +
                 std::to_string(rec.strstore_free()) + "\n",
             std::string("Num sections 1\nSection: HISTORY\nNum subsections 1\n"),
             std::string("Done printing patient record\n"),
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// Both records are for the same patient and so share a file name. The second sets only field 4,
// this time to yes, so "Onset" can be in the file only if the first printout was kept or added to.
TEST_F(PrintPatientRecord, PrintingAgainReplacesThePrintout) {
    auto app = example_template();
    PatientSample sample = first_complaint();
    Arecord rec;
    make_chart_record(sample, *app, kExampleValues, rec);
    print_patient_record(rec, *app, true, false);
    make_chart_record(sample, *app, {{4, {"1", "0"}}}, rec);
    print_patient_record(rec, *app, true, false);
    std::string text = read_file(printouts + "/DOE JOHN ID1 ID2.txt");
    EXPECT_NE(text.find("    Fever. \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Onset"), std::string::npos) << text;
}

}  // namespace
}  // namespace talvo
