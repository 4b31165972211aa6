// talvo compile, run as a process, on lines whose keyword the template language does not
// know: each is warned of once, in file order, with its physical line number, and skipped;
// --strict refuses the template and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/largest_template.h"
#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;
namespace fs = std::filesystem;

const std::string kSample = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";

ToolResult compile(const std::vector<std::string>& args) {
    std::vector<std::string> all{"compile"};
    all.insert(all.end(), args.begin(), args.end());
    return run_tool(TALVO_CLI, all, {"TZ=UTC"});
}

// A template of two chief complaints and two fields, with extra lines put in at four places:
// among the chief complaints (line 4), between the settings and the sections (line 11), in
// the first field block (line 16) and after the last section (line 25).
// An empty text keeps its place as a blank line.
std::string template_with(std::string in_ccs, std::string before_sections, std::string in_field,
                          std::string at_end) {
    for (std::string* text : {&in_ccs, &before_sections, &in_field, &at_end}) {
        if (text->empty()) {
            *text = "\n";
        }
    }
    return "VKTIMESTAMP = 931234567\n"           // 1
           "BEGIN CCCAT = Head\n"                // 2
           "BEGIN CC = Headache\n"               // 3
           + in_ccs +                            // 4
           "BEGIN CC = Migraine\n"               // 5
           "END CCDEFS\n"                        // 6
           "AGE RANGE INFANT MAX MONTHS = 23\n"  // 7
           "AGE RANGE CHILD MIN YEARS = 2\n"     // 8
           "AGE RANGE CHILD MAX YEARS = 12\n"    // 9
           "AGE RANGE ADULT MIN YEARS = 13\n"    // 10
           + before_sections +                   // 11
           "BEGIN SECTION = History\n"           // 12
           "BEGIN SUBSECTION = General\n"        // 13
           "BEGIN FIELD\n"                       // 14
           "FIELD TYPE = yesno\n"                // 15
           + in_field +                          // 16
           "LABEL = fever\n"                     // 17
           "END FIELD\n"                         // 18
           "BEGIN FIELD\n"                       // 19
           "FIELD TYPE = edit\n"                 // 20
           "LABEL = notes\n"                     // 21
           "END FIELD\n"                         // 22
           "END SUBSECTION\n"                    // 23
           "END SECTION\n"                       // 24
           + at_end;                             // 25
}

TEST(CompileUnknownKeywords, EachUnknownLineIsWarnedOfAndSkipped) {
    struct Row {
        const char* what;
        std::string in_ccs, before_sections, in_field, at_end;
        std::string warnings;  // what standard error holds, with T for the template's path
    };
    const std::vector<Row> rows = {
        {"misspelled", "", "", "FEILD TYPE = edit\n", "", "T:16: unknown keyword \"FEILD TYPE\"\n"},
        {"misspelled block start", "", "", "", "BEGIN FEILD\nEND FIELD\n",
         "T:25: unknown keyword \"BEGIN FEILD\"\n"},
        {"wrong case", "Enabled Fields = 1\n", "title page = Mercy\n", "label = cough\n",
         "begin field\n",
         "T:4: unknown keyword \"Enabled Fields\"\nT:11: unknown keyword \"title page\"\n"
         "T:16: unknown keyword \"label\"\nT:25: unknown keyword \"begin field\"\n"},
        {"trailing text", "", "TITLE PAGE Mercy\n", "NUMERIC // for the dose\n", "",
         "T:11: unknown keyword \"TITLE PAGE Mercy\"\n"
         "T:16: unknown keyword \"NUMERIC // for the dose\"\n"},
        {"no keyword, unprintable bytes", "= 5\n", "", "LAB\xC9L\\1 = x\n", "",
         "T:4: unknown keyword \"\"\nT:16: unknown keyword \"LAB\\xC9L\\1\"\n"},
        // Keywords of another pass where that pass would not look, and settings inside a
        // field block: known, so silent.
        {"known elsewhere", "NUM BILLING LEVELS = 2\n", "ENABLED FIELDS = F\n",
         "TITLE PAGE = Mercy\nBEGIN CCCAT = Late\nEND CCDEFS\nAGE RANGE ADULT MIN YEARS = 13\n"
         "PRINTCON IDTAG = fever\n",
         "BEGIN CC = After the end\nVKTIMESTAMP = 5\n", ""},
        {"comments and blank lines", "   // BEGIN FEILD\n", "\n\t\n", "//LABLE = x\n",
         "// the end\n", ""},
    };
    for (const Row& row : rows) {
        TempDir dir;
        std::string path = dir.file("t.txt");
        write_file(path, template_with(row.in_ccs, row.before_sections, row.in_field, row.at_end));
        ToolResult result = compile({path, "--records", dir.file("rec")});
        EXPECT_EQ(result.status, 0) << row.what << "\n" << result.err;
        std::string expected = row.warnings;
        for (std::size_t at = expected.find("T:"); at != std::string::npos;
             at = expected.find("T:", at + path.size())) {
            expected.replace(at, 1, path);
        }
        EXPECT_EQ(result.err, expected) << row.what;
        EXPECT_NE(result.out.find("fields: 2\n"), std::string::npos) << row.what;
        EXPECT_TRUE(fs::exists(dir.file("rec") + "/MD-fld0-Vsk1/0002.rec")) << row.what;
    }
}

// Line numbers count physical lines, the scrambling marker line of a scrambled file too.
TEST(CompileUnknownKeywords, AScrambledTemplateCountsItsMarkerLine) {
    TempDir dir;
    std::string plain = dir.file("plain.txt");
    std::string scrambled = dir.file("scrambled.txt");
    write_file(plain, template_with("", "BILLING LEVELS = 2\n", "", ""));
    ASSERT_EQ(run_tool(TALVO_CLI, {"scramble", plain, scrambled}).status, 0);
    EXPECT_EQ(compile({plain}).err, plain + ":11: unknown keyword \"BILLING LEVELS\"\n");
    EXPECT_EQ(compile({scrambled}).err, scrambled + ":12: unknown keyword \"BILLING LEVELS\"\n");
}

TEST(CompileUnknownKeywords, StrictRefusesTheTemplateAndWritesNothing) {
    TempDir dir;
    std::string path = dir.file("t.txt");
    write_file(path, template_with("", "", "LABLE = x\n", "BEGIN FEILD\n"));
    std::string records = dir.file("rec");
    std::string pdb = dir.file("pdb");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--strict", "--records", records, "--pdb", pdb},
          std::vector<std::string>{"--json", "--strict"}}) {
        std::vector<std::string> args{path};
        args.insert(args.end(), options.begin(), options.end());
        ToolResult result = compile(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, path + ":16: unknown keyword \"LABLE\"\n" + path +
                                  ":25: unknown keyword \"BEGIN FEILD\"\n" + "talvo: " + path +
                                  ": 2 lines with an unknown keyword (--strict): nothing "
                                  "written\n");
    }
    EXPECT_FALSE(fs::exists(records));
    EXPECT_FALSE(fs::exists(pdb));

    // A template without such lines compiles under --strict as without it.
    write_file(path, template_with("", "", "", ""));
    ToolResult result = compile({path, "--strict", "--records", records});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::exists(records + "/MD-fld0-Vsk1/0002.rec"));
}

// The sample template and the largest template use every kind of line the language has:
// neither gives a warning, so --strict takes them.
TEST(CompileUnknownKeywords, TheSampleAndTheLargestTemplateAreClean) {
    TempDir dir;
    std::string largest = dir.file("largest.txt");
    ASSERT_TRUE(testing_support::write_largest_template(largest));
    for (const std::string& path : {kSample, largest}) {
        ToolResult result = compile({path, "--strict"});
        EXPECT_EQ(result.status, 0) << path;
        EXPECT_EQ(result.err, "") << path;
    }
}

TEST(CompileUnknownKeywords, HelpNamesStrict) {
    ToolResult help = compile({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--strict"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("unknown keyword \"KEYWORD\""), std::string::npos) << help.out;
}

}  // namespace
}  // namespace talvo
