// The profile layer: reading and writing voskari.ini style files.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The marker default tells a missing key from one that is present but empty, which reads as "".
// Values longer than 255 characters would come back cut, as the buffer holds 256 with the
// terminator.
std::string read_value(const std::string& path, const char* section, const char* key,
                       const char* default_text = "<default>") {
    char buffer[256];
    get_private_profile_string(section, key, default_text, buffer, sizeof buffer, path.c_str());
    return buffer;
}

// Counts the entries directly in the folder, so that a temporary file or a new subfolder left by a
// write shows up.
std::size_t files_in(const TempDir& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++n;
    }
    return n;
}

// One file with the awkward cases together: CRLF line ends, a key before any section, a section
// name with blanks inside its brackets, comments with either sign, a key given twice in different
// case, a line without an equals sign, a section that appears twice, and a last line with no line
// end.
const char* const kSample =
    "; settings of the desktop\r\n"
    "Orphan=before any section\r\n"
    "[Other]\r\n"
    "PrintToFile=7\r\n"
    "\r\n"
    "[  voskari ]\r\n"
    "  printoutdir  =   /data/printouts/   \r\n"
    "; PatientRecordDir=/commented/\r\n"
    "#TraceFileName=/commented/\r\n"
    "PatientRecordDir=/data/records/\r\n"
    "PATIENTRECORDDIR=/second/line/\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Path=a=b\r\n"
    "[VOSKARI]\r\n"
    "Later=from a second section\r\n"
    "LastLine=no line end";

TEST(ProfileRead, NamesCaseInsensitiveValuesTrimmedFirstLineWins) {
    TempDir dir;
    std::string path = dir.file("voskari.ini");
    write_file(path, kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Only the first equals sign splits a line, so Path reads "a=b". Of the two PatientRecordDir
    // lines the first one counts. The search goes on past [Other] and the first [voskari] into the
    // second section of that name, where Later is found.
    const Case cases[] = {
        {"VOSKARI", "PrintoutDir", "/data/printouts/"},
        {"voskari", "PATIENTRECORDDIR", "/data/records/"},
        {"VOSKARI", "TraceFileName", "<default>"},  // only in comments
        {"VOSKARI", "Empty", ""},
        {"VOSKARI", "NoEquals", "<default>"},
        {"VOSKARI", "Path", "a=b"},
        {"VOSKARI", "PrintToFile", "<default>"},  // belongs to [Other]
        {"Other", "printtofile", "7"},
        {"VOSKARI", "Orphan", "<default>"},
        {"VOSKARI", "Later", "from a second section"},
        {"VOSKARI", "LastLine", "no line end"},
        {"Missing", "PrintoutDir", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_value(path, c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    // A file that does not exist reads like one without the key.
    EXPECT_EQ(read_value(dir.file("missing.ini"), "VOSKARI", "PrintoutDir"), "<default>");
    // A null default is taken as empty text.
    EXPECT_EQ(read_value(path, "VOSKARI", "TraceFileName", nullptr), "");
}

TEST(ProfileRead, LongValueIsCutToTheBuffer) {
    TempDir dir;
    std::string path = dir.file("voskari.ini");
    std::string value(300, 'v');
    write_file(path, "[VOSKARI]\nPrintoutDir=" + value + "\n");
    char buffer[256];
    // The return value counts the characters stored without the terminator: of 300, a buffer of
    // 256 keeps 255.
    EXPECT_EQ(get_private_profile_string("VOSKARI", "PrintoutDir", "", buffer, sizeof buffer,
                                         path.c_str()),
              255u);
    EXPECT_EQ(std::string(buffer), value.substr(0, 255));
    char small[4];
    // The default text is cut by the same rule: four bytes hold "def" and the terminator.
    EXPECT_EQ(get_private_profile_string("VOSKARI", "Nothing", "default", small, sizeof small,
                                         path.c_str()),
              3u);
    EXPECT_STREQ(small, "def");
}

TEST(ProfileRead, IntegersReadTheLeadingNumber) {
    TempDir dir;
    std::string path = dir.file("voskari.ini");
    write_file(path,
               "[VOSKARI]\n"
               "Two=2\nNegative=-5\nPlus= +7 \nTrailing=12abc\nLetters=abc\nEmpty=\n"
               "Wraps=4294967297\n");
    struct Case {
        const char* key;
        std::int32_t expected;
    };
    // Text that does not start with a number gives 0, but an empty value gives the default, just
    // as a missing key does. Numbers wrap at 32 bits: 4294967297 is 2^32 + 1 and reads as 1.
    const Case cases[] = {{"Two", 2},     {"Negative", -5}, {"Plus", 7},     {"Trailing", 12},
                          {"Letters", 0}, {"Empty", 99},    {"Missing", 99}, {"Wraps", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(get_private_profile_int("VOSKARI", c.key, 99, path.c_str()), c.expected) << c.key;
    }
}

TEST(ProfileWrite, ReplacingAKeyKeepsEveryOtherByte) {
    TempDir dir;
    std::string path = dir.file("voskari.ini");
    write_file(path, kSample);
    ASSERT_TRUE(write_private_profile_string("VOSKARI", "patientrecorddir", "/new/", path.c_str()));
    std::string expected = kSample;
    // The whole key and value are replaced, so the key takes on the caller's spelling, while the
    // line's CRLF stays. The second line, PATIENTRECORDDIR, is not touched, and reading still
    // finds the new value because the first line wins.
    expected.replace(expected.find("PatientRecordDir=/data/records/"),
                     std::string("PatientRecordDir=/data/records/").size(),
                     "patientrecorddir=/new/");
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(files_in(dir), 1u);  // no temporary left behind
}

TEST(ProfileWrite, NewKeyGoesAtTheEndOfItsSectionAndNewSectionAtTheEnd) {
    TempDir dir;
    std::string path = dir.file("voskari.ini");
    write_file(path,
               "[VOSKARI]\n"
               "PrintToFile=1\n"
               "; trailing comment of the section\n"
               "\n"
               "[Other]\n"
               "X=1");
    // The key goes after the section's last line that is not blank, here the comment, so the empty
    // line still separates it from [Other]. The existing section is used although its name is
    // written in another case.
    ASSERT_TRUE(write_private_profile_string("Voskari", "PrintToPrinter", "0", path.c_str()));
    // The file ends in "X=1" without a line end. One has to be added first, or the new section's
    // header would not start on a line of its own; a blank line then sets the section apart.
    ASSERT_TRUE(write_private_profile_string("Third", "Key", "value", path.c_str()));
    EXPECT_EQ(read_file(path),
              "[VOSKARI]\n"
              "PrintToFile=1\n"
              "; trailing comment of the section\n"
              "PrintToPrinter=0\n"
              "\n"
              "[Other]\n"
              "X=1\n"
              "\n"
              "[Third]\n"
              "Key=value\n");
}

TEST(ProfileWrite, MissingFileIsCreatedAndReadBack) {
    TempDir dir;
    std::string path = dir.file("voskari.ini");
    ASSERT_TRUE(write_private_profile_string("VOSKARI", "PrintToFile", "1", path.c_str()));
    // The second write must replace the key made by the first, not add another line or section.
    ASSERT_TRUE(write_private_profile_string("VOSKARI", "PrintToFile", "2", path.c_str()));
    EXPECT_EQ(read_file(path), "[VOSKARI]\nPrintToFile=2\n");
    EXPECT_EQ(get_private_profile_int("VOSKARI", "PrintToFile", 0, path.c_str()), 2);
}

TEST(ProfileWrite, RefusedWritesLeaveTheFileAlone) {
    TempDir dir;
    std::string path = dir.file("voskari.ini");
    const std::string content = "[VOSKARI]\nPrintToFile=1\n";
    write_file(path, content);
    // Written as given, this value would end its line and start a section of its own.
    EXPECT_FALSE(write_private_profile_string("VOSKARI", "PrintToFile", "1\n[Evil]", path.c_str()));
    // A key with an equals sign would read back as key A with value "B=1", and a bracket would end
    // the section name early.
    EXPECT_FALSE(write_private_profile_string("VOSKARI", "A=B", "1", path.c_str()));
    EXPECT_FALSE(write_private_profile_string("VOS]KARI", "A", "1", path.c_str()));
    ::chmod(path.c_str(), 0444);  // read-only, even for root
    EXPECT_FALSE(write_private_profile_string("VOSKARI", "PrintToFile", "0", path.c_str()));
    // Missing folders are not created on the way; the count of one entry below would show a new
    // "no" folder.
    EXPECT_FALSE(write_private_profile_string("VOSKARI", "PrintToFile", "0",
                                              dir.file("no/such/dir/voskari.ini").c_str()));
    EXPECT_EQ(read_file(path), content);
    EXPECT_EQ(files_in(dir), 1u);
}

TEST(ProfileWrite, PermissionsAreKeptAndASymbolicLinkIsWrittenThrough) {
    TempDir dir;
    std::string real = dir.file("real.ini");
    std::string link = dir.file("voskari.ini");
    write_file(real, "[VOSKARI]\nPrintToFile=1\n");
    ::chmod(real.c_str(), 0640);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    // The write goes through the link's name but must change the file behind it. Putting a new
    // file in place under the link's own name would turn the link into a regular file and leave
    // real.ini with the old value.
    ASSERT_TRUE(write_private_profile_string("VOSKARI", "PrintToFile", "0", link.c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(real), "[VOSKARI]\nPrintToFile=0\n");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. 0640 was set by hand above, so
    // a newly made replacement file has to be given that mode explicitly to pass whatever the
    // umask.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace talvo
