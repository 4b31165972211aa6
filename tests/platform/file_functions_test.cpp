// The file-functions layer: existence, size, directory search, copy and removal.
#include "platform/file_functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(FileFunctions, ExistenceAndSizeOfRegularFiles) {
    TempDir dir;
    std::string file = dir.file("a.pat");
    write_file(file, "12345");
    std::string link = dir.file("link.pat");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    std::filesystem::create_directory(dir.file("sub"));

    // A link to a regular file counts as one, while a folder does not. Null and empty paths are
    // plain "no" answers, so callers need not check for them first.
    EXPECT_TRUE(regular_file_exists(file.c_str()));
    EXPECT_TRUE(regular_file_exists(link.c_str()));
    EXPECT_FALSE(regular_file_exists(dir.file("sub").c_str()));
    EXPECT_FALSE(regular_file_exists(dir.file("missing").c_str()));
    EXPECT_FALSE(regular_file_exists(""));
    EXPECT_FALSE(regular_file_exists(nullptr));

    // A value no file here has, so the 5 must come from the call.
    std::uint64_t size = 99;
    EXPECT_TRUE(query_file_size(file.c_str(), size));
    EXPECT_EQ(size, 5u);
    // A folder succeeds with size 0, overwriting the 5 left from before. Success therefore does
    // not mean that the path is a regular file.
    EXPECT_TRUE(query_file_size(dir.file("sub").c_str(), size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(query_file_size(dir.file("missing").c_str(), size));
}

TEST(FileFunctions, WildcardsMatchCaseInsensitively) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A star may stand for nothing, so "*.pat" takes ".pat" and "*" takes an empty name, but a
    // question mark needs exactly one character: "a?c" refuses "ac". The pattern must cover the
    // whole name: "*a*b" refuses "ab_a" because "_a" is left over after the b.
    const Case cases[] = {
        {"*.pat", "DOE JOHN ID1 ID2.pat", true},
        {"*.pat", "upper.PAT", true},
        {"*.pat", "x.pat.txt", false},
        {"*.pat", ".pat", true},
        {"*.txt", "a.pat", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b*", "xxaYYbzz", true},
        {"*a*b", "ab_a", false},
        {"*", "", true},
        {"", "a", false},
        {"app_def_*.txt", "APP_DEF_931234567.TXT", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
    }
    EXPECT_TRUE(has_wildcards("/dir/*.pat"));
    EXPECT_TRUE(has_wildcards("a?"));
    EXPECT_FALSE(has_wildcards("/dir/a.pat"));
}

TEST(FileFunctions, SearchReportsEveryMatchOnceDirectoriesIncluded) {
    TempDir dir;
    write_file(dir.file("one.pat"), "1");
    write_file(dir.file("TWO.PAT"), "22");
    write_file(dir.file("three.txt"), "333");
    std::filesystem::create_directory(dir.file("folder.pat"));

    std::map<std::string, std::pair<std::uint64_t, bool>> found;
    DirectorySearch search;
    DirectoryEntry entry;
    std::string pattern = dir.path().string() + "/*.pat";
    // first() opens the search and delivers the first match; next() reuses the same entry for each
    // further one, so its fields must be taken before the loop goes on.
    for (bool more = search.first(pattern.c_str(), entry).is_ok(); more;
         more = search.next(entry)) {
        // emplace reports false for a name already in the map, which is how a match delivered
        // twice would show.
        EXPECT_TRUE(
            found.emplace(entry.name, std::make_pair(entry.size, entry.is_directory)).second)
            << entry.name;
    }
    // Running off the end closes the search by itself, and asking again afterwards is a harmless
    // failure.
    EXPECT_FALSE(search.is_open());
    EXPECT_FALSE(search.next(entry));
    // TWO.PAT is found by a lower-case pattern, three.txt is left out, and the folder is reported
    // with size 0. Comparing maps keeps the test independent of the order in which the file system
    // lists names.
    std::map<std::string, std::pair<std::uint64_t, bool>> expected = {
        {"one.pat", {1, false}}, {"TWO.PAT", {2, false}}, {"folder.pat", {0, true}}};
    EXPECT_EQ(found, expected);
}

TEST(FileFunctions, SearchWithNothingToFindLeavesNothingOpen) {
    TempDir dir;
    DirectorySearch search;
    DirectoryEntry entry;
    // Three ways to find nothing: a folder without a match, a folder that does not exist, and a
    // pattern with no name after the slash. The same search object is used for all three, so a
    // failed first() must leave it ready for another.
    const std::string patterns[] = {dir.path().string() + "/*.pat",
                                    dir.path().string() + "/missing/*.pat",
                                    dir.path().string() + "/"};
    for (const std::string& pattern : patterns) {
        EXPECT_FALSE(search.first(pattern.c_str(), entry)) << pattern;
        EXPECT_FALSE(search.is_open());
    }
}

TEST(FileFunctions, SearchWithoutADirectoryLooksInTheCurrentOne) {
    TempDir dir;
    write_file(dir.file("here.pat"), "");
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    DirectorySearch search;
    DirectoryEntry entry;
    bool found = search.first("*.PAT", entry).is_ok();
    // The working directory belongs to the whole process. It is restored before the assertion,
    // since a failing ASSERT returns from the test at once and would leave later tests running in
    // this folder.
    std::filesystem::current_path(old);
    ASSERT_TRUE(found);
    EXPECT_EQ(entry.name, "here.pat");
}

TEST(FileFunctions, CopyRefusesToOverwriteAndLeavesNoTemporary) {
    TempDir dir;
    std::string source = dir.file("source.txt");
    std::string copy = dir.file("copy.txt");
    write_file(source, "VKTIMESTAMP = 1\n");
    ASSERT_TRUE(copy_file_no_overwrite(source.c_str(), copy.c_str()));
    EXPECT_EQ(read_file(copy), "VKTIMESTAMP = 1\n");

    // The source is changed first so that a wrongly overwritten copy would differ from the text
    // checked below.
    write_file(source, "changed\n");
    Status refused = copy_file_no_overwrite(source.c_str(), copy.c_str());
    EXPECT_EQ(refused.error(), EEXIST);
    EXPECT_EQ(refused.message(), "copy " + source + " -> " + copy + ": File exists");
    EXPECT_EQ(read_file(copy), "VKTIMESTAMP = 1\n");

    // Here the source fails to open, so the message names only that path, and the target must not
    // have been created.
    Status missing = copy_file_no_overwrite(dir.file("missing").c_str(), dir.file("x").c_str());
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_EQ(missing.message(), "open " + dir.file("missing") + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
    // Only source.txt and copy.txt may remain. A temporary left by the successful copy or by
    // either failed one would raise the count to three.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST(FileFunctions, RemoveReportsErrno) {
    TempDir dir;
    std::string file = dir.file("a.txt");
    write_file(file, "x");
    EXPECT_TRUE(remove_file(file.c_str()));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Removing a file that is already gone is an error, not a success; a caller that does not mind
    // must check for ENOENT.
    EXPECT_EQ(remove_file(file.c_str()).error(), ENOENT);
    std::filesystem::create_directory(dir.file("sub"));
    // Even an empty folder is refused and stays in place.
    EXPECT_EQ(remove_file(dir.file("sub").c_str()).error(), EISDIR);
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub")));
}

TEST(FileFunctions, LongestFileNameIsWhatTheDirectoryTakes) {
    TempDir dir;
    std::size_t longest = longest_file_name((dir.path().string() + "/").c_str());
    // Stops here on a uselessly small limit, before names are built from it.
    ASSERT_GT(longest, 4u);
    // Tests the limit from both sides: a name of exactly that length can be created and read back,
    // and one character more is refused by the system.
    std::string fits(longest, 'n');
    write_file(dir.file(fits), "x");
    EXPECT_EQ(read_file(dir.file(fits)), "x");
    std::string over = dir.file(fits + "n");
    errno = 0;
    EXPECT_EQ(std::fopen(over.c_str(), "w"), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    // A folder that cannot be asked gives the usual limit.
    EXPECT_EQ(longest_file_name(dir.file("missing/").c_str()), kUsualLongestFileName);
    // An empty folder name stands for the current directory, as it does for a search pattern
    // without a folder.
    EXPECT_EQ(longest_file_name(""), longest_file_name("."));
}

}  // namespace
}  // namespace talvo
