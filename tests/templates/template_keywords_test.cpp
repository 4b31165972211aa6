// The keywords of the template language: every one that a pass acts on is known, spelled
// and cased exactly; and the unknown-keyword hook hears of each other line once, in file
// order, without changing what is compiled.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "templates/template_keywords.h"
#include "templates/template_text.h"

namespace talvo {
namespace {

using testing_support::compile_text;
using testing_support::field;
using testing_support::TempDir;
using testing_support::with_prelude;

TEST(TemplateKeywords, EveryKeywordOfTheLanguageIsKnownExactly) {
    const char* const known[] = {
        // template level
        "VKTIMESTAMP", "TITLE PAGE", "NUM BILLING LEVELS", "AGE RANGE INFANT MAX MONTHS",
        "AGE RANGE INFANT MAX YEARS", "AGE RANGE CHILD MIN YEARS", "AGE RANGE CHILD MAX YEARS",
        "AGE RANGE ADULT MIN YEARS", "CREATE AUTO GROUP ID",
        // chief complaints, sections
        "BEGIN CCCAT", "BEGIN CC", "ENABLED FIELDS", "END CCDEFS", "BEGIN SECTION", "END SECTION",
        "BEGIN SUBSECTION", "END SUBSECTION", "BILLING LEVEL THRESHOLD",
        // field blocks
        "BEGIN FIELD", "END FIELD", "FIELD TYPE", "SUBFIELD TYPE", "SUBFIELD LABEL", "LABEL",
        "TRAILING LABEL", "SEX", "AGE RANGE", "MIN AGE MONTHS", "MAX AGE MONTHS", "MIN AGE YEARS",
        "MAX AGE YEARS", "COMPLEXITY LEVEL", "NUM LINES", "ABSOLUTE X", "RELATIVE Y",
        "DATABASE BIT ID", "CAPACITY", "FIELD ALIGN", "SCREEN WIDTH", "NUMERIC", "GROUP ID",
        "OPERAND", "DIAGRAM", "BEGIN LIST", "LIST ENTRY", "END LIST", "SUPPRESS LINEFEED",
        "FORMFEED", "LABEL ON RIGHT", "SUPPRESS YESNO LABEL", "SUPPRESS RGTLFT LABEL",
        "NOT BILLABLE", "BILLABLE", "EXCLUSIVE", "INDENT", "POPUP ON NEXT LINE",
        "EDIT ON NEXT LINE", "BILLABLE GROUP MEMBER", "FIELD IDTAG", "DUPLICATE", "PRINTCON IDTAG",
        "PRINTCON SUPPRESS", "PRINTCON END LABELED GROUP"};
    for (const char* keyword : known) {
        EXPECT_TRUE(is_template_keyword(keyword)) << keyword;
    }
    const char* const unknown[] = {"BEGIN FEILD",
                                   "begin field",
                                   "Begin Field",
                                   "BEGIN  FIELD",
                                   "BEGIN FIELD NOW",
                                   "BEGIN",
                                   "",
                                   "LABEL // the name",
                                   "PRINTCON",
                                   "AGE RANGE ADULT MAX YEARS"};
    for (const char* keyword : unknown) {
        EXPECT_FALSE(is_template_keyword(keyword)) << '"' << keyword << '"';
    }
    // The field-block table answers for field-block keywords only.
    EXPECT_NE(find_field_keyword("LABEL"), nullptr);
    EXPECT_EQ(find_field_keyword("PRINTCON IDTAG"), nullptr);
    EXPECT_EQ(find_field_keyword("BEGIN CC"), nullptr);
}

TEST(TemplateKeywords, TheHookHearsOfEachUnknownLineOnceInFileOrder) {
    // Physical lines: the prelude takes 8 (time stamp, category, complaint, END CCDEFS, four
    // age settings).
    std::string text = with_prelude(
        "\n"                                       // 9
        "// BEGIN FEILD is only a comment here\n"  // 10
        "TITLE PAGE = T\n"                         // 11
        "Title Page = t\n"                         // 12: unknown
        "BEGIN SECTION = S\n"                      // 13
        "BEGIN SUBSECTION = U\n"                   // 14
        "BEGIN FIELD\n"                            // 15
        "FIELD TYPE = checkbox\n"                  // 16
        "LABEL = Cough\n"                          // 17
        "LABLE = Cough\n"                          // 18: unknown
        "ENABLED FIELDS = F\n"                     // 19: known to another pass
        "PRINTCON SUPPRESS\n"                      // 20
        "END FIELD\n"                              // 21
        "END SUBSECTION\n"                         // 22
        "END SECTION\n"                            // 23
        "= no keyword\n");                         // 24: unknown (empty)
    TempDir dir;
    auto plain = compile_text(dir, text);

    std::vector<std::pair<std::int32_t, std::string>> heard;
    std::string path = dir.file("t.txt");
    Anappdefinition app;
    app.set_unknown_keyword_hook(
        [&](std::int32_t line, std::string_view keyword) { heard.emplace_back(line, keyword); });
    app.build(path.c_str());

    std::vector<std::pair<std::int32_t, std::string>> expected = {
        {12, "Title Page"}, {18, "LABLE"}, {24, ""}};
    EXPECT_EQ(heard, expected);
    // The lines are skipped as without the hook.
    ASSERT_EQ(app.numFields, 1);
    EXPECT_EQ(app.lstFieldRecords.first()->record->total_size(),
              plain->lstFieldRecords.first()->record->total_size());
    EXPECT_EQ(app.lstFieldRecords.first()->suppress, 1);
}

// A line before END CCDEFS is heard of too (only the field pass tells, and it reads every
// line), and a compile without a hook hears nothing and compiles the same.
TEST(TemplateKeywords, LinesBeforeTheEndOfTheChiefComplaintsAreHeardToo) {
    std::string text =
        "VKTIMESTAMP = 931234567\nBEGIN CCCAT = Head\nBEGIN CC = Headache\n"
        "ENABLED FIELD = F\nEND CCDEFS\n" +
        std::string(testing_support::kAgeSettings) +
        testing_support::one_subsection(field("FIELD TYPE = edit\n"));
    TempDir dir;
    std::string path = dir.file("t.txt");
    testing_support::write_file(path, text);
    std::vector<std::int32_t> lines;
    Anappdefinition app;
    app.set_unknown_keyword_hook(
        [&](std::int32_t line, std::string_view) { lines.push_back(line); });
    app.build(path.c_str());
    EXPECT_EQ(lines, std::vector<std::int32_t>{4});
    EXPECT_EQ(compile_text(dir, text)->numFields, 1);
}

}  // namespace
}  // namespace talvo
