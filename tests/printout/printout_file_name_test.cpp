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

}  // namespace
}  // namespace talvo
