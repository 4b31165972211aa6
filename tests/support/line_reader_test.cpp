// The template line reader: plain and scrambled files, line limits, and the scrambled-form
// converter behind talvo scramble / unscramble.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "platform/unique_file.h"
#include "support/dsstring.h"
#include "support/scramble.h"
#include "support/template_line_buffer.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

std::vector<std::string> read_all_lines(const std::string& path) {
    UniqueFile file;
    EXPECT_TRUE(open_file(path.c_str(), "r", file));
    std::vector<std::string> lines;
    dsstring line;
    while (line.read_line(file.get()) == 1) {
        lines.emplace_back(line.c_str());
    }
    return lines;
}

const std::string kPlain =
    "VKTIMESTAMP = 931234567\n"
    "// a comment\n"
    "\n"
    "BEGIN SECTION = HPI ~ {}\n"
    "   FIELD LABEL = Chest pain, \"crushing\" | 100%\n"
    "last line without a line end";

TEST(LineReader, PlainLinesEndAtLfCrLfOrALoneCr) {
    TempDir dir;
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one\ntwo\nthree", {"one", "two", "three"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\rtwo\rthree\r", {"one", "two", "three"}},
        {"mid\rdle\n\r\n\n\r\r\nend", {"mid", "dle", "", "", "", "", "end"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r", {""}},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("plain.txt");
        write_file(path, c.content);
        EXPECT_EQ(read_all_lines(path), c.lines) << testing::PrintToString(c.content);
        EXPECT_FALSE(scramble_state().on);
    }
}

// A scrambled line's bytes may hold a carriage return; only a line feed ends it.
TEST(LineReader, ScrambledLinesEndOnlyAtALineFeed) {
    TempDir dir;
    std::string path = dir.file("scrambled.txt");
    write_file(path, std::string(kScrambleMarker) + "\r\nab\rcd\r\nef\n");
    std::vector<std::string> lines = read_all_lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");  // the marker
    EXPECT_EQ(lines[1].size(), 5u);
    EXPECT_EQ(lines[2].size(), 2u);
}

TEST(LineReader, AByteOrderMarkAtTheStartIsSkipped) {
    TempDir dir;
    struct Case {
        std::string content;
        std::string first_line;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBFVKTIMESTAMP = 1\n", "VKTIMESTAMP = 1"},
        {"\xEF\xBB\xBF", ""},          // nothing after it: end of file
        {"\xEF\xBBX\n", "\xEF\xBBX"},  // not a byte-order mark: read as it stands
        {"\xEFX\n", "\xEFX"},
        {"X\xEF\xBB\xBF\n", "X\xEF\xBB\xBF"},  // only at the start
    };
    for (const Case& c : cases) {
        std::string path = dir.file("bom.txt");
        write_file(path, c.content);
        UniqueFile file;
        EXPECT_TRUE(open_file(path.c_str(), "r", file));
        skip_byte_order_mark(file.get());
        dsstring line;
        line.read_line(file.get());
        EXPECT_EQ(std::string(line.c_str()), c.first_line) << testing::PrintToString(c.content);
    }
}

TEST(LineReader, EndOfFileLeavesTheStringUnchanged) {
    TempDir dir;
    std::string path = dir.file("one.txt");
    write_file(path, "only\n");
    UniqueFile file;
    EXPECT_TRUE(open_file(path.c_str(), "r", file));
    dsstring line;
    EXPECT_EQ(line.read_line(file.get()), 1);
    EXPECT_EQ(line.read_line(file.get()), 0);
    EXPECT_STREQ(line.c_str(), "only");
}

TEST(LineReader, NulByteInsideALineIsRefused) {
    TempDir dir;
    const std::string cases[] = {
        std::string("a\0b\n", 4),
        std::string("\0\n", 2),
        std::string("ab\0", 3),  // last line without its line feed
        std::string(1000, 'a') + std::string("\0", 1) + std::string(100, 'b') + "\n",
    };
    for (const std::string& content : cases) {
        std::string path = dir.file("nul.txt");
        write_file(path, content);
        UniqueFile file;
        EXPECT_TRUE(open_file(path.c_str(), "r", file));
        dsstring line;
        EXPECT_EQ(assertion_message([&] { line.read_line(file.get()); }),
                  "NUL byte in template line")
            << content.size();
    }
}

TEST(LineReader, LineLengthLimit) {
    TempDir dir;
    struct Case {
        std::string content;
        bool accepted;
    };
    const Case cases[] = {
        {std::string(1013, 'a') + "\n", true}, {std::string(1014, 'a') + "\n", false},
        {std::string(1014, 'a'), true},  // last line without its line feed
        {std::string(1015, 'a'), false},       {std::string(3000, 'a') + "\n", false},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("long.txt");
        write_file(path, c.content);
        UniqueFile file;
        EXPECT_TRUE(open_file(path.c_str(), "r", file));
        dsstring line;
        std::string message = assertion_message([&] { line.read_line(file.get()); });
        if (c.accepted) {
            EXPECT_EQ(message, "<no failure>") << c.content.size();
            EXPECT_EQ(line.length(), 1013 + (c.content.back() == 'a' ? 1 : 0));
        } else {
            EXPECT_EQ(message, "dsstring input buffer overflow") << c.content.size();
        }
    }
}

// What one read gives: the line, or the failure that refused it.
struct Read {
    std::string line;
    std::string failure;
    bool operator==(const Read&) const = default;
};

// Every read of path up to the end of the file, failures included, each read with a fresh
// buffer (reads_through_one false) or all through one buffer.
std::vector<Read> read_lines(const std::string& path, bool reads_through_one) {
    UniqueFile file;
    EXPECT_TRUE(open_file(path.c_str(), "r", file));
    TemplateLineBuffer kept;
    std::vector<Read> reads;
    for (;;) {
        TemplateLineBuffer fresh;
        TemplateLineBuffer& buffer = reads_through_one ? kept : fresh;
        bool more = false;
        std::string failure = assertion_message([&] { more = buffer.read(file.get()); });
        if (failure != "<no failure>") {
            reads.push_back({"", failure});
            continue;
        }
        if (!more) {
            break;
        }
        reads.push_back(
            {std::string(buffer.text(), static_cast<std::size_t>(buffer.length())), ""});
    }
    end_decryption();
    return reads;
}

// The compiler reads a whole file through one buffer, which keeps the bytes of earlier,
// longer lines: a shorter line after them must read as it does on its own.
TEST(LineReader, OneBufferReadsEveryLineAsAFreshOneDoes) {
    TempDir dir;
    const std::string longer(1000, 'x');
    const std::string cases[] = {
        longer + "\nab",  // a last line without its line feed
        longer + "\nab\n\n" + longer + "\ncd",
        longer + "\n" + std::string("a\0b\n", 4),  // a NUL after a long line
        longer + "\n" + std::string("ab\0", 3),
        longer + "\n" + std::string(1013, 'y') + "\n" + std::string(1014, 'z') + "\n",
        longer + "\nab\rcd\r\n\r\nef",  // lone carriage returns
        longer + "\r\n\n\n",
        std::string(1100, 'x') + "\nab\n",  // refused, then read on after the refused bytes
    };
    for (const std::string& content : cases) {
        std::string path = dir.file("lines.txt");
        write_file(path, content);
        std::vector<Read> fresh = read_lines(path, false);
        EXPECT_EQ(read_lines(path, true), fresh) << testing::PrintToString(content);
        EXPECT_GE(fresh.size(), 2u);
    }
    // The same through the scrambled form.
    std::string plain = dir.file("plain.txt");
    std::string scrambled = dir.file("scrambled.txt");
    write_file(plain, longer + "\nab\n\n" + std::string(500, 'y') + "\ncd");
    std::string error;
    ASSERT_TRUE(convert_template_file(plain.c_str(), scrambled.c_str(), true, error)) << error;
    std::vector<Read> expected = {
        {"", ""}, {longer, ""}, {"ab", ""}, {"", ""}, {std::string(500, 'y'), ""}, {"cd", ""}};
    EXPECT_EQ(read_lines(scrambled, true), expected);
}

// A line read as a string keeps the storage rules: its storage is as an assignment of the
// line with its line end leaves it.
TEST(LineReader, TheStringTakesTheLineAsAnAssignmentDoes) {
    TempDir dir;
    std::string path = dir.file("lines.txt");
    write_file(path, "a\n" + std::string(70, 'b') + "\r\n" + std::string(9, 'c') + "\n");
    UniqueFile file;
    EXPECT_TRUE(open_file(path.c_str(), "r", file));
    dsstring line;
    ASSERT_EQ(line.read_line(file.get()), 1);
    EXPECT_EQ(line.capacity(), 63);  // a 2-byte line in a new string
    ASSERT_EQ(line.read_line(file.get()), 1);
    EXPECT_EQ(line.length(), 70);
    EXPECT_EQ(line.capacity(), 72);  // grown to the line with its CR LF
    ASSERT_EQ(line.read_line(file.get()), 1);
    EXPECT_STREQ(line.c_str(), "ccccccccc");
    EXPECT_EQ(line.capacity(), 72);  // 72 < 10 + 63: kept
}

TEST(ScrambledTemplates, ReadBackAsThePlainTextInEveryPass) {
    TempDir dir;
    std::string plain = dir.file("plain.txt");
    std::string scrambled = dir.file("scrambled.txt");
    write_file(plain, kPlain);
    std::string error;
    ASSERT_TRUE(convert_template_file(plain.c_str(), scrambled.c_str(), true, error)) << error;

    std::string stored = read_file(scrambled);
    EXPECT_EQ(stored.rfind(std::string(kScrambleMarker) + "\n", 0), 0u);
    EXPECT_EQ(stored.find("VKTIMESTAMP"), std::string::npos);

    std::vector<std::string> expected = read_all_lines(plain);
    expected.insert(expected.begin(), "");  // the marker reads as an empty line
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(read_all_lines(scrambled), expected) << "pass " << pass;
        EXPECT_FALSE(scramble_state().on);  // switched off at the end of the file
    }
}

TEST(ScrambledTemplates, OnlyTheRegisteredFileIsUnscrambled) {
    TempDir dir;
    std::string plain = dir.file("plain.txt");
    std::string scrambled = dir.file("scrambled.txt");
    write_file(plain, "A = 1\nB = 2\n");
    std::string error;
    ASSERT_TRUE(convert_template_file(plain.c_str(), scrambled.c_str(), true, error)) << error;

    UniqueFile s;

    EXPECT_TRUE(open_file(scrambled.c_str(), "r", s));
    UniqueFile p;
    EXPECT_TRUE(open_file(plain.c_str(), "r", p));
    dsstring line;
    line.read_line(s.get());  // marker
    line.read_line(p.get());
    EXPECT_STREQ(line.c_str(), "A = 1");
    line.read_line(s.get());
    EXPECT_STREQ(line.c_str(), "A = 1");
    line.read_line(p.get());
    EXPECT_STREQ(line.c_str(), "B = 2");
    line.read_line(s.get());
    EXPECT_STREQ(line.c_str(), "B = 2");

    // end_decryption switches off; the next reader starts from the seed again.
    end_decryption();
    EXPECT_FALSE(scramble_state().on);
    EXPECT_EQ(scramble_state().file, nullptr);
}

TEST(ScrambledTemplates, ASecondMarkerFailsWithBadDecryptionUsage) {
    TempDir dir;
    std::string path = dir.file("twice.txt");
    write_file(path, std::string(kScrambleMarker) + "\n" + kScrambleMarker + "\n");
    UniqueFile file;
    EXPECT_TRUE(open_file(path.c_str(), "r", file));
    dsstring line;
    line.read_line(file.get());
    EXPECT_TRUE(scramble_state().on);
    EXPECT_EQ(assertion_message([&] { line.read_line(file.get()); }), "bad decryption usage");

    // A marker in another file while one is registered fails too.
    std::string other = dir.file("other.txt");
    write_file(other, std::string(kScrambleMarker) + "\n");
    UniqueFile second;
    EXPECT_TRUE(open_file(other.c_str(), "r", second));
    EXPECT_EQ(assertion_message([&] { line.read_line(second.get()); }), "bad decryption usage");
}

TEST(ScrambledTemplates, ConverterRoundTripsAndRefusesUnstorableLines) {
    TempDir dir;
    std::string plain = dir.file("plain.txt");
    std::string scrambled = dir.file("scrambled.txt");
    std::string back = dir.file("back.txt");
    write_file(plain, kPlain);
    std::string error;
    ASSERT_TRUE(convert_template_file(plain.c_str(), scrambled.c_str(), true, error)) << error;
    ASSERT_TRUE(convert_template_file(scrambled.c_str(), back.c_str(), false, error)) << error;
    EXPECT_EQ(read_file(back), kPlain + "\n");
    // Scrambling a scrambled file scrambles its plain text again.
    std::string twice = dir.file("twice.txt");
    ASSERT_TRUE(convert_template_file(scrambled.c_str(), twice.c_str(), true, error)) << error;
    EXPECT_EQ(read_file(twice), read_file(scrambled));

    // A tab whose key would turn it into a line end cannot be stored; nothing is written.
    std::string out = dir.file("out.txt");
    bool refused = false;
    for (int position = 0; position < 64 && !refused; ++position) {
        write_file(plain, std::string(static_cast<std::size_t>(position), 'x') + "\t\n");
        refused = !convert_template_file(plain.c_str(), out.c_str(), true, error);
        std::filesystem::remove(out);
    }
    EXPECT_TRUE(refused);
    EXPECT_NE(error.find("plain.txt:1:"), std::string::npos) << error;
    ASSERT_FALSE(convert_template_file(plain.c_str(), out.c_str(), true, error));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(convert_template_file(dir.file("missing.txt").c_str(), out.c_str(), true, error));
}

}  // namespace
}  // namespace talvo
