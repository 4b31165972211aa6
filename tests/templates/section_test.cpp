// Sections, subsections, the title page and billing levels.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "templates/appdef_records.h"
#include "templates/appdefinition.h"
#include "templates/template_text.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::compile_failure;
using testing_support::compile_text;
using testing_support::field;
using testing_support::TempDir;
using testing_support::with_prelude;

// Compiles small template texts and checks the records they produce, or the message that stops
// them. section() wraps the output of subsection(), which repeats this one check box, and
// with_prelude supplies the lines that must come first. The records form a chain by number: the
// header counts sections, a section names its first subsection record, and a subsection names its
// first field. The tests follow that chain, then try the limits and the nesting rules.
const std::string kCheckbox = field("FIELD TYPE = checkbox\n");

// A subsection labelled label holding fields check boxes.
std::string subsection(const std::string& label, int fields) {
    std::string text = "BEGIN SUBSECTION = " + label + "\n";
    // Zero fields gives an empty subsection, which the Failures test needs.
    for (int i = 0; i < fields; ++i) {
        text += kCheckbox;
    }
    return text + "END SUBSECTION\n";
}

// The body goes in unchanged, so it must end with a newline. It may also hold threshold lines or
// stray END lines.
std::string section(const std::string& label, const std::string& body) {
    return "BEGIN SECTION = " + label + "\n" + body + "END SECTION\n";
}

TEST(Sections, RecordsAndNumbers) {
    TempDir dir;
    auto app = compile_text(
        dir, with_prelude("TITLE PAGE = County General\n" +
                          section("History", subsection("General", 3) + subsection("Pain", 5)) +
                          "TITLE PAGE = Emergency\n" + section("HPI", subsection("", 1)) +
                          section("Exam", subsection("a", 1) + subsection("b", 1) +
                                              subsection("c", 1) + subsection("d", 1))));
    const Arecord& header = app->theAppDefHeaderRecord;
    EXPECT_EQ(header.layout_version(), 2);
    EXPECT_EQ(header.num_int16s(), 164);
    EXPECT_EQ(appdef_header::num_sections(header), 3);
    EXPECT_EQ(appdef_header::num_subsections(header), 7);
    EXPECT_EQ(appdef_header::num_billing_levels(header), 0);
    EXPECT_STREQ(appdef_header::section_label(header, 1), "History");
    EXPECT_STREQ(appdef_header::section_label(header, 3), "Exam");
    EXPECT_STREQ(appdef_header::title_line(header, 0), "County General");
    EXPECT_STREQ(appdef_header::title_line(header, 1), "Emergency");
    // There are three title lines, numbered from 0. One that was not given reads as empty, while
    // number 3 is refused.
    EXPECT_STREQ(appdef_header::title_line(header, 2), "");
    EXPECT_EQ(assertion_message([&] { appdef_header::title_line(header, 3); }), "title line oob");

    // Three sections of 2, 1 and 4 subsections: first-subsection records 4, 6 and 7.
    int first[] = {4, 6, 7};
    // Record numbers run on from the sections: with three of them the first subsection record is
    // 4, then 4 + 2 = 6 and 6 + 1 = 7. One more section would shift them all by one.
    int counts[] = {2, 1, 4};
    int s = 0;
    for (Arecord* rec = app->lstAppSectionRecords.first(); rec;
         rec = app->lstAppSectionRecords.next(), ++s) {
        EXPECT_EQ(section_record::first_subsection(*rec), first[s]);
        EXPECT_EQ(section_record::num_subsections(*rec), counts[s]);
    }
    // Catches a list that ends early, which the loop alone would let pass.
    EXPECT_EQ(s, 3);
    Arecord& history = *app->lstAppSectionRecords.first();
    // Subsection labels are numbered from 1 within their own section, so History has 1 and 2 and
    // refuses 3.
    EXPECT_STREQ(section_record::subsection_label(history, 2), "Pain");
    EXPECT_EQ(assertion_message([&] { section_record::subsection_label(history, 3); }),
              "invalid ssnum");

    // Subsections of 3 and 5 fields: first fields 1 and 4, then 9.
    int first_field[] = {1, 4, 9, 10, 11, 12, 13};
    int fields[] = {3, 5, 1, 1, 1, 1, 1};
    int k = 0;
    for (Arecord* rec = app->lstAppSubSectionRecords.first(); rec;
         rec = app->lstAppSubSectionRecords.next(), ++k) {
        EXPECT_EQ(subsection_record::first_field(*rec), first_field[k]);
        EXPECT_EQ(subsection_record::num_fields(*rec), fields[k]);
        // Beyond the 38 bytes ahead of the data there is room for just two int16 values. The label
        // is read from the section record instead.
        EXPECT_EQ(rec->total_size(), 38u + 4u);
    }
    EXPECT_EQ(k, 7);
    // Fields are numbered through the whole template: 3 + 5 + 5 single ones make 13, the number of
    // the last field.
    EXPECT_EQ(app->numFields, 13);
}

TEST(Sections, BillingThresholds) {
    TempDir dir;
    auto app = compile_text(
        dir, with_prelude("NUM BILLING LEVELS = 5\n" +
                          section("A", "BILLING LEVEL THRESHOLD = 10,20\n" + subsection("a", 1)) +
                          section("B", "BILLING LEVEL THRESHOLD = 10 20\n" + subsection("b", 1)) +
                          section("C", subsection("c", 1) +
                                           "BILLING LEVEL THRESHOLD = ,1,,2\t3 ,, 4,-5\n")));
    const Arecord& header = app->theAppDefHeaderRecord;
    EXPECT_EQ(appdef_header::num_billing_levels(header), 5);
    // Section A separates its values with a comma and B with a blank, and both must read the same.
    // The third level was not given and stays 0.
    for (int s = 1; s <= 2; ++s) {
        EXPECT_EQ(appdef_header::threshold(header, s, 1), 10);
        EXPECT_EQ(appdef_header::threshold(header, s, 2), 20);
        EXPECT_EQ(appdef_header::threshold(header, s, 3), 0);
    }
    // A run of commas, blanks and tabs counts as one separator, so the empty items in section C
    // take up no level. Its line also comes after the subsection, which is allowed while the
    // section is open.
    for (int level = 1; level <= 4; ++level) {
        EXPECT_EQ(appdef_header::threshold(header, 3, level), level);
    }
    EXPECT_EQ(appdef_header::threshold(header, 3, 5), -5);
    // Level k of section s is int16 slot b + s - 1, b = 3, 35, 67, 99, 131.
    EXPECT_EQ(header.get_int16(3 + 1), 10);
    // Each level has a table of 32 slots, one per section, so section 3 is at offset 2 from the
    // table's base.
    EXPECT_EQ(header.get_int16(35 + 2), 2);
    // The slot reads back unsigned, so the cast is needed to see -5.
    EXPECT_EQ(static_cast<std::int16_t>(header.get_int16(131 + 2)), -5);
}

TEST(Sections, Limits) {
    std::string sections31;
    for (int i = 0; i < 31; ++i) {
        sections31 += section("s" + std::to_string(i), subsection("x", 1));
    }
    TempDir dir;
    // 31 is the most that compiles; the next line adds the 32nd section and is refused.
    EXPECT_EQ(compile_text(dir, with_prelude(sections31))->numSections, 31);
    EXPECT_EQ(compile_failure(with_prelude(sections31 + section("last", subsection("x", 1)))),
              "too many sections");

    std::string subsections127;
    for (int i = 0; i < 127; ++i) {
        subsections127 += subsection("x", 1);
    }
    // Subsections stop one short of 128 in the same way: 127 compile and one more fails.
    EXPECT_EQ(compile_text(dir, with_prelude(section("A", subsections127)))->numSubSections, 127);
    EXPECT_EQ(compile_failure(with_prelude(section("A", subsections127 + subsection("y", 1)))),
              "Too many subsections");

    EXPECT_EQ(compile_failure(
                  with_prelude("TITLE PAGE = 1\nTITLE PAGE = 2\nTITLE PAGE = 3\nTITLE PAGE = 4\n")),
              "Too many title lines");
    // The header has threshold tables for five levels, so a sixth would have no place.
    EXPECT_EQ(compile_failure(with_prelude("NUM BILLING LEVELS = 6\n")), "Too many billing levels");
}

TEST(Sections, Failures) {
    struct Case {
        std::string body;
        const char* message;
    };
    // The row with 1000 to 5000 has an allowed five values; it is the length of its text, 32
    // characters, that is refused. In the last row END SECTION does not close the open subsection,
    // so reading runs on to the end of the file and that is what gets reported.
    const Case cases[] = {
        {section("A", "BILLING LEVEL THRESHOLD = 1 2 3 4 5 6\n" + subsection("a", 1)),
         "invalid billing level"},
        {section("A", "BILLING LEVEL THRESHOLD = 1000,  2000,  3000,  4000,  5000\n" +
                          subsection("a", 1)),
         "oops, buf overflow"},
        {section("A", subsection("a", 1)) + "BILLING LEVEL THRESHOLD = 1\n",
         "billing level outside section"},
        {subsection("a", 1), "subsection outside section"},
        {section("A", ""), "No subsections in section"},
        {"BEGIN SECTION = A\n" + subsection("a", 1), "EOF inside section"},
        {section("A", "BEGIN SUBSECTION = a\n" + kCheckbox + subsection("b", 1)),
         "Begin subsection within subsection"},
        {section("A", subsection("a", 0)), "No fields in subsection"},
        {section("A", kCheckbox + subsection("a", 1)), "BEGIN FIELD outside subsection"},
        // Cases refused so the header's counts and the records always agree.
        {"BEGIN SECTION = A\n" + section("B", subsection("b", 1)), "BEGIN SECTION inside section"},
        {section("A", subsection("a", 1)) + "END SECTION\n", "END SECTION outside section"},
        {section("A", subsection("a", 1) + "END SUBSECTION\n"),
         "END SUBSECTION outside subsection"},
        {"BEGIN SECTION = A\nBEGIN SUBSECTION = a\n" + kCheckbox + "END SECTION\n",
         "EOF inside subsection"},
    };
    // Each body is compiled by itself, so one failure cannot hide or cause another.
    for (const Case& c : cases) {
        EXPECT_EQ(compile_failure(with_prelude(c.body)), c.message) << c.body;
    }
}

}  // namespace
}  // namespace talvo
