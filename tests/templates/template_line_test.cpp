// The template line rules, the time-stamp pass and the compile driver's shared behaviour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "platform/unique_file.h"
#include "support/failure.h"
#include "support/scramble.h"
#include "support/trace.h"
#include "templates/appdefinition.h"
#include "templates/template_text.h"

namespace talvo {

// Reads template lines through the compiler's private line reader.
struct TemplateLineReaderPeer {
    // The first call passes the file and later calls pass null to go on in the same one, as
    // read_all does. The result is zero once no meaningful line is left.
    static int read(Anappdefinition& app, std::FILE* file) { return app.read_template_line(file); }
    // Whole texts, as the passes compare them.
    static std::string keyword(const Anappdefinition& app) {
        // Makes a string of its own, so that lines already collected do not depend on what the
        // reader holds later.
        return std::string(app.keyword.view());
    }
    static std::string value(const Anappdefinition& app) { return std::string(app.value.view()); }
};

namespace {

using testing_support::compile_text;
using testing_support::exception_message;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::template_of_fields;
using testing_support::write_file;

struct ReadLine {
    std::string keyword;
    std::string value;
    // Counted from 1 over physical lines, with blank and comment lines included.
    int line;
};

// Every meaningful line of text as read_template_line splits it.
std::vector<ReadLine> read_all(const std::string& text) {
    TempDir dir;
    std::string path = dir.file("lines.txt");
    write_file(path, text);
    UniqueFile file;
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(open_file(path.c_str(), "r", file));
    Anappdefinition app;
    std::vector<ReadLine> lines;
    for (int more = TemplateLineReaderPeer::read(app, file.get()); more;
         more = TemplateLineReaderPeer::read(app, nullptr)) {
        // The line number has to be taken before the next read moves it on.
        lines.push_back({TemplateLineReaderPeer::keyword(app), TemplateLineReaderPeer::value(app),
                         app.line_number()});
    }
    return lines;
}

TEST(TemplateLine, SplitsAtTheFirstEqualsSignAndTrims) {
    struct Case {
        const char* line;
        const char* keyword;
        const char* value;
    };
    // Only the first equals sign splits, so "a = b" survives as a value. Without one, the whole
    // line is the keyword. Case, inner blanks and a "//" after the start of the line are kept.
    const Case cases[] = {
        {"LABEL = fever", "LABEL", "fever"},
        {"  \tLABEL\t=\t fever of unknown origin  ", "LABEL", "fever of unknown origin"},
        {"END FIELD", "END FIELD", ""},
        {"   END FIELD   ", "END FIELD", ""},
        {"LIST ENTRY =", "LIST ENTRY", ""},
        {"LABEL = a = b", "LABEL", "a = b"},
        {"LABEL=x", "LABEL", "x"},
        {"= value only", "", "value only"},
        {"LABEL = see // note", "LABEL", "see // note"},
        {"begin field", "begin field", ""},
        {"LABEL = two  inner  blanks", "LABEL", "two  inner  blanks"},
    };
    for (const Case& c : cases) {
        std::vector<ReadLine> lines = read_all(std::string(c.line) + "\n");
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].keyword, c.keyword) << c.line;
        EXPECT_EQ(lines[0].value, c.value) << c.line;
    }
    // The same lines in one file, each after a longer one, split the same.
    std::string text;
    for (const Case& c : cases) {
        // The 900 characters ahead of each case would show up as a leftover tail if a shorter line
        // did not fully replace the longer one.
        text += "LABEL = " + std::string(900, 'x') + "\n" + c.line + "\n";
    }
    std::vector<ReadLine> lines = read_all(text);
    ASSERT_EQ(lines.size(), 2 * std::size(cases));
    // Even entries are the long lines and odd entries the cases, hence 2 * i and 2 * i + 1.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[2 * i].value, std::string(900, 'x'));
        EXPECT_EQ(lines[2 * i + 1].keyword, cases[i].keyword) << cases[i].line;
        EXPECT_EQ(lines[2 * i + 1].value, cases[i].value) << cases[i].line;
    }
}

// A scrambled line may unscramble to a NUL byte (no plain line holds one): its keyword and
// value end there.
TEST(TemplateLine, AnUnscrambledNulEndsTheKeywordOrValue) {
    // The lengths are given because a string built from a bare literal would stop at the NUL.
    const std::string plain_lines[] = {
        std::string("LABEL = ab\0cd", 13),
        std::string("LA\0BEL = x", 10),
        "END FIELD",
    };
    std::string text = std::string(kScrambleMarker) + "\n";
    // One generator runs through all the lines. It is not reset at a line end, and the newline is
    // stored plain without using up a key.
    std::uint32_t generator = kScrambleSeed;
    for (const std::string& plain : plain_lines) {
        for (char c : plain) {
            // The generator steps before its first use, so the seed itself never serves as a key;
            // the writer and the reader must agree on this order.
            generator = scramble_next(generator);
            char stored = static_cast<char>(c + scramble_key(generator));
            // A stored newline would break the line in two and a stored NUL would cut it short, so
            // the test makes sure that these texts give neither.
            ASSERT_TRUE(stored != '\0' && stored != '\n');
            text += stored;
        }
        text += '\n';
    }
    std::vector<ReadLine> lines = read_all(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].keyword, "LABEL");
    EXPECT_EQ(lines[0].value, "ab");
    // The equals sign is found although it stands after the NUL, so the line is split at its full
    // length first and the keyword and value are cut afterwards.
    EXPECT_EQ(lines[1].keyword, "LA");
    EXPECT_EQ(lines[1].value, "x");
    EXPECT_EQ(lines[2].keyword, "END FIELD");
    EXPECT_EQ(lines[2].value, "");
}

TEST(TemplateLine, SkipsBlankAndCommentLinesAndCountsPhysicalLines) {
    std::vector<ReadLine> lines = read_all(
        "// comment\n"
        "\n"
        "   \t  \r\n"
        "A = 1\n"
        "      // indented comment = not a keyword\n"
        "B = 2\r\n"
        "//no blank after the slashes\n"
        "C");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].keyword, "A");
    EXPECT_EQ(lines[0].line, 4);
    EXPECT_EQ(lines[1].keyword, "B");
    EXPECT_EQ(lines[1].value, "2");
    EXPECT_EQ(lines[1].line, 6);
    EXPECT_EQ(lines[2].keyword, "C");
    EXPECT_EQ(lines[2].line, 8);
}

TEST(TemplateLine, NumbersReadAsAtolDoes) {
    // Leading blanks and a sign are accepted, reading stops at the first character that is not a
    // digit, and text without digits gives 0.
    EXPECT_EQ(template_number("42"), 42);
    EXPECT_EQ(template_number("  -7 months"), -7);
    EXPECT_EQ(template_number("+12"), 12);
    EXPECT_EQ(template_number("12abc"), 12);
    EXPECT_EQ(template_number("abc"), 0);
    EXPECT_EQ(template_number(""), 0);
    // A time stamp past 2038 keeps its 32 bits.
    EXPECT_EQ(static_cast<std::uint32_t>(template_number("3000000000")), 3000000000u);
}

class TimeStampPass : public ::testing::Test {
  protected:
    // Starts the trace once per test, so the text from trace() covers every stamp_of call made so
    // far.
    void SetUp() override { trace_start(dir_.file("trace.txt").c_str()); }
    // Rewrites the same file and uses a new Anappdefinition each time, so no stamp carries over
    // from an earlier call.
    std::int32_t stamp_of(const std::string& text) {
        write_file(dir_.file("t.txt"), text);
        Anappdefinition app;
        app.read_time_stamp(dir_.file("t.txt").c_str());
        return app.timeStamp;
    }
    std::string trace() const { return read_file(dir_.file("trace.txt")); }
    TempDir dir_;
};

TEST_F(TimeStampPass, FirstLineCounts) {
    // Comment lines do not count as the first line, and the second stamp, 5, is ignored.
    EXPECT_EQ(stamp_of("// x\nVKTIMESTAMP = 931234567\nVKTIMESTAMP = 5\n"), 931234567);
    EXPECT_NE(trace().find("File modify time: 931234567\n"), std::string::npos);
    EXPECT_EQ(trace().find("No timestamp in file!"), std::string::npos);
}

TEST_F(TimeStampPass, MissingOrWithoutDigitsIsZero) {
    EXPECT_EQ(stamp_of("LABEL = x\n"), 0);
    // Checked before the later calls add to the trace, so the message can only come from the text
    // without a stamp.
    EXPECT_NE(trace().find("No timestamp in file!\nFile modify time: 0\n"), std::string::npos);
    EXPECT_EQ(stamp_of("VKTIMESTAMP = soon\n"), 0);
    // Keywords compare case-sensitively.
    EXPECT_EQ(stamp_of("vktimestamp = 12\n"), 0);
}

TEST(CompileDriver, UnopenableFileIsTheTemplateOpenException) {
    TempDir dir;
    Anappdefinition app;
    // Starts at a value that is not the expected code, so a build that throws nothing fails the
    // check after the catch.
    std::int32_t code = -1;
    try {
        app.build(dir.file("missing.txt").c_str());
    } catch (const Anexception& e) {
        code = e.code;
        EXPECT_STREQ(e.message, "Failure opening template file");
    }
    EXPECT_EQ(code, EXC_template_open);
    // A directory is no template either.
    EXPECT_EQ(exception_message([&] { app.read_time_stamp(dir.path().c_str()); }),
              "Failure opening template file");
}

TEST(CompileDriver, TracesThePassesInOrder) {
    TempDir dir;
    trace_start(dir.file("trace.txt").c_str());
    // The returned object is not kept, so it is destroyed at the end of this statement and its
    // "Deleting" line is in the trace before the file is read.
    compile_text(dir, template_of_fields(testing_support::field("FIELD TYPE = checkbox\n")));
    std::string trace = read_file(dir.file("trace.txt"));
    std::string path = dir.file("t.txt");
    // The order of the passes is time stamp, chief complaints, sections and then fields. One check
    // box needs one bit and no strings.
    std::vector<std::string> in_order = {
        "Constructing Anappdefinition\n", "Building Template: " + path + "\n",
        "File modify time: 931234567\n",  "Building CC database...\n",
        "Building appdef database...\n",  "Total sections 1, MAX 32\n",
        "Total subsections 1, MAX 128\n", "Building field database...\n",
        "total fields 1, MAX 2200\n",     "Num bits required: 1\n",
        "Num strings required: 0\n",      "Done Building template " + path + "\n",
        "Deleting Anappdefinition\n",
    };
    std::size_t at = 0;
    for (const std::string& line : in_order) {
        std::size_t found = trace.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "in\n" << trace;
        // Moving past each match makes the next line come later in the trace, while other lines
        // may stand between them.
        at = found + line.size();
    }
}

// A failed pass still closes its file and ends scrambled reading, so the next compile of a
// scrambled file in the same process reads it from its marker again.
TEST(CompileDriver, FailureLeavesNoScrambledReadingBehind) {
    TempDir dir;
    std::string broken = template_of_fields("BEGIN FIELD\nFIELD TYPE = nonsense\nEND FIELD\n");
    write_file(dir.file("plain.txt"), broken);
    std::string error;
    // The flag true asks for a scrambled copy, so both compiles below read s.txt through the
    // scrambled reader.
    ASSERT_TRUE(convert_template_file(dir.file("plain.txt").c_str(), dir.file("s.txt").c_str(),
                                      true, error));
    Anappdefinition first;
    EXPECT_EQ(testing_support::assertion_message([&] { first.build(dir.file("s.txt").c_str()); }),
              "invalid field type");
    // The first object is still alive here, so the reading state must have been reset as the
    // failure left the pass, not by the destructor.
    EXPECT_FALSE(scramble_state().on);
    EXPECT_EQ(scramble_state().file, nullptr);
    Anappdefinition second;
    // Getting the same message again shows that the text was unscrambled correctly as far as the
    // bad field type, which needs the keys to start afresh at the marker.
    EXPECT_EQ(testing_support::assertion_message([&] { second.build(dir.file("s.txt").c_str()); }),
              "invalid field type");
}

}  // namespace
}  // namespace talvo
