#include "printout/printout_file_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/test_support.h"
#include "records/arecord.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// An install directory whose voskari.ini names the printout directory.
class PrintoutFileNameTest : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TALVO_INSTALL_DIR", (install.path().string() + "/").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TALVO_INSTALL_DIR"); }

    void set_printout_dir(const std::string& dir) {
        write_file(install.file("voskari.ini"), "[VOSKARI]\nPrintoutDir=" + dir + "\n");
    }

    TempDir install;
    Arecord rec;
};

TEST_F(PrintoutFileNameTest, NameOfPatientAndIdTextsCleaned) {
    std::string printouts = install.path().string() + "/printouts/";
    set_printout_dir(printouts);
    rec.set_string(0, "DOE/JOHN: \xC8X");
    rec.set_string(2, "ID:1");
    rec.set_string(3, "a/b*?\"<>|\\");
    std::string trace = install.file("trace.txt");
    trace_start(trace.c_str());
    dsstring path;
    build_printout_file_name(rec, path);
    trace_stop();
    EXPECT_STREQ(path.c_str(), (printouts + "DOE_JOHN_ _X ID_1 a_b_______.txt").c_str());
    EXPECT_NE(read_file(trace).find("Print file name: " + printouts + "DOE_JOHN_"),
              std::string::npos);
}

TEST_F(PrintoutFileNameTest, EmptyPrintoutDirGivesBareName) {
    set_printout_dir("");
    rec.set_string(0, "DOE JOHN");
    rec.set_string(2, "ID1");
    rec.set_string(3, "ID2");
    dsstring path;
    build_printout_file_name(rec, path);
    EXPECT_STREQ(path.c_str(), "DOE JOHN ID1 ID2.txt");
}

// The name is cut at the end of "PATIENT ID1 ID2" to the longest name the printout folder
// allows; ".txt" stays, and the trace shows the path that is used.
TEST_F(PrintoutFileNameTest, NameIsCutToTheLongestTheFolderAllows) {
    std::string printouts = install.path().string() + "/";
    set_printout_dir(printouts);
    const std::string n247(247, 'N');
    struct Case {
        std::size_t name_length;
        std::string expected;
    };
    const Case cases[] = {
        {247, n247 + " A B.txt"},  // 255 bytes: unchanged
        {248, n247 + "N A .txt"},  // one byte over: one byte cut
        {300, std::string(251, 'N') + ".txt"},
    };
    std::string trace = install.file("trace.txt");
    for (const Case& c : cases) {
        rec.set_string(0, std::string(c.name_length, 'N').c_str());
        rec.set_string(2, "A");
        rec.set_string(3, "B");
        trace_start(trace.c_str());
        dsstring path;
        build_printout_file_name(rec, path);
        trace_stop();
        EXPECT_EQ(std::string(path.c_str()), printouts + c.expected) << c.name_length;
        // The trace line holds as much of the path as a trace line takes, and ends.
        std::string line = ("Print file name: " + printouts + c.expected).substr(0, 254) + "\n";
        std::string traced = read_file(trace);
        ASSERT_GE(traced.size(), line.size());
        EXPECT_EQ(traced.substr(traced.size() - line.size()), line);
        write_file(path.c_str(), "the name can be made");
    }
}

}  // namespace
}  // namespace talvo
