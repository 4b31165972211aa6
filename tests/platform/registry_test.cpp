// The registry layer: the install directory from TALVO_INSTALL_DIR or the installdir file.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// Sets or unsets TALVO_INSTALL_DIR for one test and puts the old value back afterwards.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The text is copied because the pointer from getenv may go stale once the variable is
        // unset or set again.
        if (const char* old = std::getenv(kInstallDirVariable)) {
            saved_ = old;
        }
        ::unsetenv(kInstallDirVariable);
    }
    void TearDown() override {
        // An empty saved_ means the variable was unset before the test; one that was set but empty
        // comes back as set and empty.
        if (saved_) {
            ::setenv(kInstallDirVariable, saved_->c_str(), 1);
        } else {
            ::unsetenv(kInstallDirVariable);
        }
    }
    // The InstallDir value as a text, or "<result>" when the query fails.
    static std::string install_dir(const RegistryKey& key, std::size_t size = 512) {
        // The x filler would show up in the result if a query succeeded without writing its
        // terminator. The leading NUL makes an untouched buffer read as empty, so size must be at
        // least 1.
        std::string buffer(size, 'x');
        buffer[0] = '\0';
        Status status = key.query_string(kInstallDirValue, buffer.data(), size);
        if (status) {
            return buffer.c_str();
        }
        if (status.error() == ENOENT) {
            return "<not_found>";
        }
        // The buffer's text goes into the result so that a test can tell a refused query that
        // wrote nothing from one that left part of the value.
        if (status.error() == ERANGE) {
            return "<more_data:" + std::string(buffer.c_str()) + ">";
        }
        return "<?>";
    }

    TempDir dir_;
    // Declared after dir_, which must exist before its initializer runs. No test creates this
    // file.
    std::string missing_file_ = dir_.file("no-such-installdir");

  private:
    std::optional<std::string> saved_;
};

TEST_F(RegistryTest, VariableGivesTheValueAndOutranksTheFile) {
    std::string file = dir_.file("installdir");
    write_file(file, "/from/file/\n");
    ::setenv(kInstallDirVariable, "/from/variable/", 1);
    RegistryKey key(kBrenmoorKey, file.c_str());
    ASSERT_TRUE(key.is_open());
    EXPECT_EQ(install_dir(key), "/from/variable/");
}

TEST_F(RegistryTest, WithoutTheVariableTheFilesFirstLineIsTheValue) {
    std::string file = dir_.file("installdir");
    // The carriage return has to go along with the newline, and the second line must not be read.
    write_file(file, "/opt/talvo/\r\n/second/line/\n");
    RegistryKey key(kBrenmoorKey, file.c_str());
    ASSERT_TRUE(key.is_open());
    EXPECT_EQ(install_dir(key), "/opt/talvo/");
}

TEST_F(RegistryTest, NeitherVariableNorFileMeansTheKeyDoesNotOpen) {
    RegistryKey key(kBrenmoorKey, missing_file_.c_str());
    EXPECT_FALSE(key.is_open());
    // A key that did not open answers ENOENT, just as an open key without a value does, so
    // is_open() is checked separately.
    EXPECT_EQ(install_dir(key), "<not_found>");
}

TEST_F(RegistryTest, EmptyVariableOrFileOpensTheKeyWithoutAValue) {
    std::string file = dir_.file("installdir");
    write_file(file, "");
    {
        RegistryKey key(kBrenmoorKey, file.c_str());
        EXPECT_TRUE(key.is_open());
        EXPECT_EQ(install_dir(key), "<not_found>");
    }
    // An empty first line counts as no value; the search does not go on to the next line.
    write_file(file, "\n/not/the/first/line/\n");
    {
        RegistryKey key(kBrenmoorKey, file.c_str());
        EXPECT_TRUE(key.is_open());
        EXPECT_EQ(install_dir(key), "<not_found>");
    }
    ::setenv(kInstallDirVariable, "", 1);
    // The file now has a usable value, yet the empty variable still outranks it.
    write_file(file, "/from/file/\n");
    RegistryKey key(kBrenmoorKey, file.c_str());
    EXPECT_TRUE(key.is_open());
    EXPECT_EQ(install_dir(key), "<not_found>");
}

TEST_F(RegistryTest, NamesCompareCaseInsensitivelyAndOnlyTheOneKeyAndValueExist) {
    ::setenv(kInstallDirVariable, "/x/", 1);
    RegistryKey lower("software\\brenmoor", missing_file_.c_str());
    ASSERT_TRUE(lower.is_open());
    char buffer[16] = "";
    EXPECT_TRUE(lower.query_string("INSTALLDIR", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/x/");
    EXPECT_EQ(lower.query_string("Other", buffer, sizeof buffer).error(), ENOENT);

    // The variable is still set, so only the key's name can be the reason it does not open.
    RegistryKey other("SOFTWARE\\Other", missing_file_.c_str());
    EXPECT_FALSE(other.is_open());
}

TEST_F(RegistryTest, AValueThatDoesNotFitLeavesTheBufferAlone) {
    ::setenv(kInstallDirVariable, "/four/", 1);
    RegistryKey key(kBrenmoorKey, missing_file_.c_str());
    // "/four/" has 6 characters and needs 7 bytes with its terminator: 6 is one short, 7 fits
    // exactly.
    EXPECT_EQ(install_dir(key, 6), "<more_data:>");
    EXPECT_EQ(install_dir(key, 7), "/four/");
}

}  // namespace
}  // namespace talvo
