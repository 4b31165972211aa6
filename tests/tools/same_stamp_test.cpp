// A template changed without a new VKTIMESTAMP, as the tools see it through the configuration:
// talvo compile warns of it, and talvo print prints that stamp's records with the archived copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/same_stamp_fixtures.h"
#include "common/test_support.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// Sets up an archive and a current template that share a time stamp but differ in content, then
// runs the tool against them. The fixture writes the configuration that leads the tool to both,
// and its helper passes that configuration through the environment. The compile cases compare a
// configured run with an unconfigured one, so that the warning is the only difference. The print
// test charts a record with the original template and expects the archived copy to be chosen over
// the edited one.
const std::string& kOriginal = testing_support::kDizzinessTemplate;
const std::string& kEdited = testing_support::kChestPainSameStamp;
const std::string& kChart = testing_support::kDizzinessChart;

// An install directory whose archive holds the original template under its time stamp, and
// whose current template is the edited one.
class SameStamp : public ::testing::Test {
  protected:
    // The directory has to exist before the copy. copy_file throws when it fails, so a missing
    // fixture file fails the test here.
    void SetUp() override {
        install_ = dir_.path().string() + "/";
        // The trailing slash lets the file name be appended directly, and the expected warnings
        // quote the path in this same spelling.
        archive_ = dir_.file("archive") + "/";
        archived_ = archive_ + testing_support::kSameStampArchived;
        fs::create_directory(archive_);
        fs::copy_file(kOriginal, archived_);
        write_file(dir_.file("voskari.ini"), "[VOSKARI]\nCurrentAppDefFile=" + kEdited +
                                                 "\nTemplateArchiveDir=" + archive_ + "\n");
    }
    // An empty install_dir stands for the fixture's own directory; a test passes another path to
    // run without its configuration.
    ToolResult talvo(const std::vector<std::string>& args,
                     const std::string& install_dir = "") const {
        return run_tool(
            TALVO_CLI, args,
            {"TZ=UTC", "TALVO_INSTALL_DIR=" + (install_dir.empty() ? install_ : install_dir)});
    }

    TempDir dir_;
    std::string install_;
    std::string archive_;
    std::string archived_;
};

struct CompileCase {
    const char* name;
    // A pointer, so the string is read when the test runs and not while the static table of cases
    // is built.
    const std::string* compiled;
    bool configured;  // false: no configuration is found
    bool warned;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CompileCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const CompileCase& c, std::ostream* out) {
    *out << c.name;
}

// SameStamp already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CompileWarning : public SameStamp, public ::testing::WithParamInterface<CompileCase> {};

TEST_P(CompileWarning, OnlyADifferentArchivedTemplateUnderTheStampIsWarnedOf) {
    const CompileCase& c = GetParam();
    ToolResult compiled = talvo({"compile", *c.compiled}, c.configured ? "" : "/nonexistent/");
    ToolResult plain =
        run_tool(TALVO_CLI, {"compile", *c.compiled}, testing_support::kNoConfigurationEnv);
    EXPECT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_EQ(compiled.out, plain.out);
    // With no warning due this is the empty string, so the comparison below also demands a silent
    // standard error.
    std::string warning = c.warned ? "talvo: warning: " + *c.compiled +
                                         " has time stamp 1200000000, but the archive holds a "
                                         "different template under it (" +
                                         archived_ + "): give it a new VKTIMESTAMP\n"
                                   : "";
    EXPECT_EQ(compiled.err, warning);
}

// The name becomes the end of the test's name, so it must be unique here and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CompileWarning,
                         ::testing::Values(CompileCase{"EditedUnderTheStamp", &kEdited, true, true},
                                           CompileCase{"TheArchivedTemplateItself", &kOriginal,
                                                       true, false},
                                           CompileCase{"NoConfiguration", &kEdited, false, false}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_F(SameStamp, CompileWarnsWithTheJsonOutputToo) {
    ToolResult compiled = talvo({"compile", kEdited, "--json"});
    EXPECT_EQ(compiled.status, 0);
    EXPECT_NE(compiled.err.find("give it a new VKTIMESTAMP"), std::string::npos) << compiled.err;
}

TEST_F(SameStamp, PrintUsesTheArchivedCopyAndWarns) {
    std::string record = dir_.file("DOE JANE ID1 ID2.pat");
    ToolResult charted = talvo({"chart", kOriginal, kChart, "-o", record});
    ASSERT_EQ(charted.status, 0) << charted.err;
    ToolResult original = talvo({"print", record, "--template", kOriginal, "--out", "-"});
    ASSERT_EQ(original.status, 0) << original.err;
    ASSERT_NE(original.out.find("Neurological, Dizziness"), std::string::npos) << original.out;
    // The two prints have to differ, or the equality below would hold whichever template was
    // picked.
    ToolResult edited = talvo({"print", record, "--template", kEdited, "--out", "-"});
    ASSERT_NE(edited.out, original.out);  // the fault this guards against

    // Without --template the choice is left to the tool, which has to find the original through
    // the configuration.
    ToolResult selected = talvo({"print", record, "--out", "-"});
    ASSERT_EQ(selected.status, 0) << selected.err;
    EXPECT_EQ(selected.out, original.out);
    EXPECT_EQ(selected.err, "talvo: warning: the current template " + kEdited +
                                " was changed without a new VKTIMESTAMP: printed with the "
                                "archived copy " +
                                archived_ + " of time stamp 1200000000\n");
    // Warning and printing must leave the archive as it was.
    EXPECT_EQ(read_file(archived_), read_file(kOriginal));
}

}  // namespace
}  // namespace talvo
