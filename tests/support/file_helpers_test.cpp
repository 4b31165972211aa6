// File and time helpers: existence, size, the process's directory scan and time_string.
#include "support/file_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/test_support.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::exception_message;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(FileHelpers, ExistenceAndSize) {
    TempDir dir;
    write_file(dir.file("empty.pat"), "");
    write_file(dir.file("five.pat"), "12345");
    std::filesystem::create_directory(dir.file("sub"));

    EXPECT_TRUE(file_exists(dir.file("empty.pat").c_str()));
    // A directory does not count as an existing file, even though the path exists.
    EXPECT_FALSE(file_exists(dir.file("sub").c_str()));
    EXPECT_FALSE(file_exists(dir.file("missing.pat").c_str()));

    EXPECT_EQ(file_size(dir.file("five.pat").c_str()), 5u);
    // An empty file, a missing one and a directory all give 0, so the size cannot be used to test
    // whether a file exists.
    EXPECT_EQ(file_size(dir.file("empty.pat").c_str()), 0u);
    EXPECT_EQ(file_size(dir.file("missing.pat").c_str()), 0u);
    EXPECT_EQ(file_size(dir.file("sub").c_str()), 0u);
    // The pattern is in capitals and the file name is not: matching ignores case.
    EXPECT_EQ(file_size(dir.file("FIVE.*").c_str()), 5u);  // first match of a pattern
    EXPECT_EQ(file_size(dir.file("*.none").c_str()), 0u);
}

// Starts the trace in a file of its own directory, so scans of the test directory do not
// see it.
class FileScanTest : public ::testing::Test {
  protected:
    void SetUp() override { trace_start(trace_path_.c_str()); }
    std::string trace() const { return read_file(trace_path_); }

    TempDir dir_;
    TempDir trace_dir_;
    // Members are initialised in the order they are declared, so this one must stay below
    // trace_dir_, whose path it uses.
    std::string trace_path_ = trace_dir_.file("trace.txt");
};

TEST_F(FileScanTest, ScanHandsOutEveryMatchWithItsSizeAndTracesIt) {
    write_file(dir_.file("DOE JOHN ID1 ID2.pat"), std::string(1234, 'x'));
    write_file(dir_.file("ROE JANE.PAT"), "");
    write_file(dir_.file("DOE JOHN ID1 ID2.txt"), "printout");
    // A directory whose name matches is handed out like a file, with size 0. Callers that want
    // files alone must sort such entries out themselves.
    std::filesystem::create_directory(dir_.file("old.pat"));

    // The order of a directory scan is not fixed, so the matches are collected in a map and
    // compared as a set.
    std::map<std::string, std::int32_t> found;
    std::string expected_trace;
    std::int32_t size = -1;
    dsstring name;
    std::string pattern = dir_.path().string() + "/*.pat";
    const char* label = "find_first_file: ";
    // The first call opens the scan and gives the first match, and each later call overwrites both
    // size and name. The values must be used before the step runs.
    for (bool more = find_first_file(size, pattern.c_str(), name); more;
         more = find_next_file(size, name)) {
        found[name.c_str()] = size;
        // The expected trace is built in the order the scan happens to take, which lets the
        // comparison be exact without assuming an order.
        expected_trace +=
            std::string(label) + name.c_str() + ", size " + std::to_string(size) + "\n";
        label = "find_next_file: ";
    }
    std::map<std::string, std::int32_t> expected = {
        {"DOE JOHN ID1 ID2.pat", 1234}, {"ROE JANE.PAT", 0}, {"old.pat", 0}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(trace(), expected_trace);
    // Running to the end closes the scan by itself; the loop needs no closing call. The end adds
    // no line to the trace either.
    EXPECT_FALSE(file_scan_state().search.is_open());
    EXPECT_FALSE(find_next_file(size, name));  // the ended scan stays ended
}

TEST_F(FileScanTest, NothingFoundIsTracedAndLeavesNoScanOpen) {
    std::int32_t size = 7;
    // A recognisable value shows that a failed search leaves the name alone. Callers must go by
    // the result, since the old name is still there.
    dsstring name("unchanged");
    std::string pattern = dir_.path().string() + "/*.pat";
    EXPECT_FALSE(find_first_file(size, pattern.c_str(), name));
    EXPECT_FALSE(file_scan_state().search.is_open());
    // A directory that does not exist is treated like one without matches: the result is false and
    // nothing is thrown.
    std::string missing = dir_.path().string() + "/missing/*.pat";
    EXPECT_FALSE(find_first_file(size, missing.c_str(), name));
    EXPECT_EQ(trace(), "find_first_file found nothing\nfind_first_file found nothing\n");
    EXPECT_STREQ(name.c_str(), "unchanged");
    EXPECT_FALSE(find_next_file(size, name));  // no scan at all
}

TEST_F(FileScanTest, AfterTheEndAndOnANewFirstTheScanStartsAfresh) {
    write_file(dir_.file("a.pat"), "1");
    write_file(dir_.file("b.txt"), "22");
    std::string pats = dir_.path().string() + "/*.pat";
    std::string txts = dir_.path().string() + "/*.txt";
    std::int32_t size = 0;
    dsstring name;
    ASSERT_TRUE(find_first_file(size, pats.c_str(), name));
    EXPECT_FALSE(find_next_file(size, name));
    // Once a scan has ended, the same pattern can be searched again from the start. The scan state
    // belongs to the process and holds one scan, so a search started inside another's loop would
    // end the outer one.
    ASSERT_TRUE(find_first_file(size, pats.c_str(), name));
    EXPECT_STREQ(name.c_str(), "a.pat");
    // A new scan replaces the one in progress.
    ASSERT_TRUE(find_first_file(size, txts.c_str(), name));
    EXPECT_STREQ(name.c_str(), "b.txt");
    EXPECT_EQ(size, 2);
    EXPECT_FALSE(find_next_file(size, name));
}

// Sets TZ for one test and puts the old value back afterwards.
class TimeStringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied into a string because a later setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
    }
    void TearDown() override {
        // An unset TZ differs from an empty one, so the optional records which it was. Without the
        // tzset call that follows, the C library could go on using the test's zone.
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    static void use_zone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // The returned std::string copies the characters before the local dsstring is destroyed.
    static std::string text(std::uint32_t timestamp) {
        dsstring out;
        time_string(timestamp, out);
        return out.c_str();
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(TimeStringTest, AsctimeFormWithTwoDigitDayAndNoLineEnd) {
    use_zone("UTC");
    // The day is padded with a zero, where asctime would write a blank, and asctime's closing line
    // feed is absent.
    EXPECT_EQ(text(0), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(text(931346167), "Wed Jul 07 11:16:07 1999");
    EXPECT_EQ(text(1000000000), "Sun Sep 09 01:46:40 2001");
    EXPECT_EQ(text(2147483647u), "Tue Jan 19 03:14:07 2038");
}

TEST_F(TimeStringTest, UsesLocalTime) {
    // In a POSIX zone string a positive offset lies west of Greenwich. EST5 is thus five hours
    // behind UTC, and midnight becomes 19:00 on the day before.
    use_zone("EST5");
    EXPECT_EQ(text(0), "Wed Dec 31 19:00:00 1969");
}

TEST_F(TimeStringTest, NegativeTimeStampCannotBeConverted) {
    use_zone("UTC");
    // These are 2^31 and 2^32 - 1, which as signed 32-bit numbers are -2147483648 and -1. The
    // value before the first, 2147483647, still converts in the test above.
    for (std::uint32_t stamp : {2147483648u, 4294967295u}) {
        EXPECT_EQ(exception_message([stamp] { text(stamp); }), "Failed to create time string")
            << stamp;
    }
}

TEST(FileHelpers, AnExtensionIsAppendedWithinTheLongestName) {
    struct Case {
        std::string base;
        std::size_t longest;
        std::string expected;
    };
    const std::string base251(251, 'b');
    // The extension is kept whole and the base gives way. For "DOE JOHN A B" with a limit of 14,
    // 12 + 4 is 2 too many, so the base loses " B". A base that is not empty keeps one byte even
    // if the result exceeds the limit: "D.txt" has 5 bytes against 4.
    const Case cases[] = {
        {base251, 255, base251 + ".txt"},        // exactly fits
        {base251 + "c", 255, base251 + ".txt"},  // one byte over: one byte cut
        {std::string(300, 'b'), 255, base251 + ".txt"},
        {"DOE JOHN A B", 14, "DOE JOHN A.txt"},  // a small file system's limit
        {"DOE", 4, "D.txt"},                     // the base keeps one byte
        {"", 255, ".txt"},
    };
    for (const Case& c : cases) {
        dsstring name(c.base.c_str());
        append_extension_within(name, ".txt", c.longest);
        EXPECT_EQ(std::string(name.c_str()), c.expected) << c.base.size() << " in " << c.longest;
    }
}

}  // namespace
}  // namespace talvo
