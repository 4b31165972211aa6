// Template selection: the current template, the compiled list and the archive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "common/patient_record_maker.h"
#include "common/test_support.h"
#include "support/trace.h"
#include "templates/template_registry.h"
#include "templates/template_selection.h"

namespace talvo {
namespace {

using testing_support::make_patient_record;
using testing_support::PatientSample;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A template small enough to compile in a blink; stamp empty means no VKTIMESTAMP line.
std::string tiny_template(const std::string& stamp) {
    std::string text = stamp.empty() ? "" : "VKTIMESTAMP = " + stamp + "\n";
    return text + "BEGIN CCCAT = Head\nBEGIN CC = Headache\nEND CCDEFS\n";
}

// Gives each test a current template stamped 1000, an empty archive directory and a trace file.
// Which template was chosen shows in the returned pointer, whether it was compiled or reused shows
// in the registry's count, and the route taken shows in the trace.
class TemplateSelection : public ::testing::Test {
  protected:
    void SetUp() override {
        // The slash belongs to the setting: file names are appended directly, as in archive_ +
        // "app_def_900.txt".
        archive_ = dir_.file("archive") + "/";
        std::filesystem::create_directory(archive_);
        current_ = dir_.file("current.txt");
        write_file(current_, tiny_template("1000"));
        write_ini("TemplateArchiveDir=" + archive_ + "\n");
        ::setenv("TALVO_INSTALL_DIR", (dir_.path().string() + "/").c_str(), 1);
        // Tracing starts before any selection. trace() returns the whole file, so a message found
        // there may come from an earlier select of the same test.
        trace_start(dir_.file("trace.txt").c_str());
    }
    void TearDown() override { ::unsetenv("TALVO_INSTALL_DIR"); }

    // Rewrites the whole ini file, keeping the current template's line. An empty archive_line
    // leaves the archive setting out altogether.
    void write_ini(const std::string& archive_line) {
        write_file(dir_.file("voskari.ini"),
                   "[VOSKARI]\nCurrentAppDefFile=" + current_ + "\n" + archive_line);
    }
    // Only the time stamp of the sample record matters here. The record dies with this call while
    // the template stays in the registry, so pointers from separate calls can be compared.
    const Anappdefinition* select(std::uint32_t stamp) {
        PatientSample sample;
        sample.timestamp = stamp;
        Arecord record;
        make_patient_record(sample, record);
        return find_template_for_record(record);
    }
    std::string trace() const { return read_file(dir_.file("trace.txt")); }
    // The stamp in the file name and the one inside content are independent, which lets a test
    // make them disagree.
    void archive(std::uint32_t name_stamp, const std::string& content) {
        write_file(archive_ + "app_def_" + std::to_string(name_stamp) + ".txt", content);
    }

    TempDir dir_;
    std::string archive_;
    std::string current_;
};

TEST_F(TemplateSelection, TheCurrentTemplateServesItsOwnRecordsWithoutTheArchive) {
    const Anappdefinition* found = select(1000);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, get_current_template());
    EXPECT_EQ(found->timeStamp, 1000);
    std::string text = trace();
    EXPECT_NE(text.find("patient's template time_t = 1000\n"), std::string::npos);
    EXPECT_NE(text.find("Checking appdef: filename " + current_ + ", timet: 1000\n"),
              std::string::npos);
    EXPECT_NE(text.find("Found a match"), std::string::npos);
    // The messages for searching the archive and for a differing copy both contain this word, so
    // its absence shows that neither was traced.
    EXPECT_EQ(text.find("archived"), std::string::npos);
}

TEST_F(TemplateSelection, AnArchivedTemplateIsCompiledOnceThenServedFromTheList) {
    archive(900, tiny_template("900"));
    const Anappdefinition* first = select(900);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->timeStamp, 900);
    // The current template is compiled first even for a record that needs another one: 1000 and
    // 900 make two.
    EXPECT_EQ(template_registry().compiledTemplates.count(), 2);
    std::string text = trace();
    EXPECT_NE(text.find("Attempting to find a match among archived files\n"), std::string::npos);
    EXPECT_NE(text.find("built filename: " + archive_ + "app_def_900.txt\n"), std::string::npos);
    EXPECT_NE(text.find("Found the file :)\n"), std::string::npos);

    std::filesystem::remove(archive_ + "app_def_900.txt");  // the list answers now
    EXPECT_EQ(select(900), first);
    EXPECT_EQ(template_registry().compiledTemplates.count(), 2);
}

TEST_F(TemplateSelection, AnArchivedFileWithoutATimeStampTakesTheRecords) {
    archive(800, tiny_template(""));
    const Anappdefinition* found = select(800);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->timeStamp, 800);
    EXPECT_NE(trace().find("Fudging timestamp for old file\n"), std::string::npos);
    // The stamp borrowed from the record is stored in the template, so the second lookup for 800
    // matches it in the list instead of compiling the file again.
    EXPECT_EQ(select(800), found);
}

TEST_F(TemplateSelection, AnArchivedFileHoldingAnotherTimeStampIsNotUsed) {
    // The name promises 700 but the content says 701; the stamp inside the file decides.
    archive(700, tiny_template("701"));
    EXPECT_EQ(select(700), nullptr);
    std::string text = trace();
    EXPECT_NE(text.find("Archived file holds time stamp 701, not 700\n"), std::string::npos);
    EXPECT_NE(text.find("Couldn't find a template!\n"), std::string::npos);
    // Only the current template is counted, so the rejected file was not kept in the list.
    EXPECT_EQ(template_registry().compiledTemplates.count(), 1);
}

TEST_F(TemplateSelection, NoArchivedFileOrNoArchiveDirectoryFindsNothing) {
    EXPECT_EQ(select(600), nullptr);
    // One string spans both messages, so nothing else may be traced between the failed open and
    // the final verdict.
    EXPECT_NE(trace().find("No such file :(\nCouldn't find a template!\n"), std::string::npos);

    std::filesystem::remove_all(archive_);
    EXPECT_EQ(select(600), nullptr);

    // An empty archive setting looks the name up relative to the working directory.
    write_ini("");
    // This needs a working directory without an app_def_600.txt. The changed file name in the
    // trace also shows that the ini file is read again within the process.
    EXPECT_EQ(select(600), nullptr);
    EXPECT_NE(trace().find("built filename: app_def_600.txt\n"), std::string::npos);
}

TEST_F(TemplateSelection, AMissingCurrentTemplateFailsBeforeAnySearch) {
    std::filesystem::remove(current_);
    // The flag makes a select that returns normally fail the test; the catch block alone would let
    // it pass unnoticed.
    bool threw = false;
    try {
        select(1000);
    } catch (const Anexception& e) {
        threw = true;
        EXPECT_STREQ(e.message, "Failure opening template file");
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(template_registry().compiledTemplates.count(), 0);
}

// The conduit found the current template unreadable: it is left out, the archive serves its
// stamp, and a stamp nobody holds finds nothing instead of failing.
TEST_F(TemplateSelection, AnUnreadableCurrentTemplateIsLeftOutAndTheArchiveServes) {
    archive(1000, tiny_template("1000"));
    const Anappdefinition* current = get_current_template();  // compiled before it went
    std::filesystem::remove(current_);
    // The compiled current template is still in the list under 1000. The flag makes the search
    // pass over it, so the archived copy of the same stamp is compiled into an object of its own.
    set_current_template_unreadable(true);
    const Anappdefinition* found = select(1000);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, current);
    EXPECT_STREQ(found->fileName.c_str(), (archive_ + "app_def_1000.txt").c_str());
    EXPECT_EQ(select(1200), nullptr);
    EXPECT_NE(trace().find("Passed over: the current template file cannot be read now\n"),
              std::string::npos);
}

// A FIFO at the current or the archived name is refused at once (the unit time limit ends
// a test that waits on it).
TEST_F(TemplateSelection, AFifoAtTheCurrentOrTheArchivedNameIsRefusedAtOnce) {
    const std::string archived = archive_ + "app_def_1000.txt";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // blocking open would hang.
    ASSERT_EQ(::mkfifo(archived.c_str(), 0600), 0);
    // An archived copy that cannot be compared does not disqualify the current template, which
    // goes on serving its stamp.
    EXPECT_EQ(select(1000), get_current_template());
    EXPECT_NE(trace().find("Current template not compared with its archived copy: " + archived +
                           ": not a regular file (a FIFO)\n"),
              std::string::npos)
        << trace();

    // Forgets the template compiled above. Otherwise the registry would answer and the FIFO now
    // put at the current path would never be opened.
    reset_template_registry();
    std::filesystem::remove(current_);
    ASSERT_EQ(::mkfifo(current_.c_str(), 0600), 0);
    EXPECT_EQ(testing_support::exception_message([&] { select(1000); }),
              "Failure opening template file");
}

// The same time stamp names one template: what the archive holds under the current template's
// stamp decides which template serves that stamp's records.
struct ArchivedCurrentCase {
    // Also becomes the suffix of the generated test's name, so it must be unique and hold only
    // characters allowed there.
    const char* name;
    const char* archived;  // the archive's file under 1000; nullptr: none
    bool currentServes;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ArchivedCurrentCase& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one TemplateSelection already has.
class ArchivedCurrent : public TemplateSelection,
                        public ::testing::WithParamInterface<ArchivedCurrentCase> {};

TEST_P(ArchivedCurrent, TheArchivedCopyServesWhenItDiffersFromTheCurrentTemplate) {
    const ArchivedCurrentCase& c = GetParam();
    if (c.archived != nullptr) {
        archive(1000, c.archived);
    }
    const Anappdefinition* found = select(1000);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->timeStamp, 1000);
    // With Dizziness archived in place of Headache, both files say 1000 but their bytes differ, so
    // the archived one is returned. With equal bytes, or no archived file, it is the current
    // template.
    EXPECT_EQ(found == get_current_template(), c.currentServes);
    std::string text = trace();
    const std::string differs =
        "Current template differs from its archived copy: " + archive_ + "app_def_1000.txt\n";
    EXPECT_EQ(text.find(differs) != std::string::npos, !c.currentServes) << text;
    if (!c.currentServes) {
        // The list walk still reaches the current template and skips it with a reason, before the
        // archive is tried.
        EXPECT_NE(text.find("Checking appdef: filename " + current_ +
                            ", timet: 1000\nPassed over: changed without a new VKTIMESTAMP"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Found the file :)\n"), std::string::npos);
    }

    // Checked once in the process: the second record is served from the list.
    EXPECT_EQ(select(1000), found);
    // One entry when the current template serves; two when the archived copy was compiled beside
    // it.
    EXPECT_EQ(template_registry().compiledTemplates.count(), c.currentServes ? 1 : 2);
    std::string again = trace();
    // Looks for a second occurrence by starting one past the first. When there was no first, npos
    // + 1 wraps to 0 and the whole trace is searched, so the message must be absent altogether.
    EXPECT_EQ(again.find(differs, text.find(differs) + 1), std::string::npos) << again;
    // Records of other stamps are not concerned.
    archive(900, tiny_template("900"));
    EXPECT_EQ(select(900)->timeStamp, 900);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivedCurrent,
    ::testing::Values(
        ArchivedCurrentCase{"NoArchivedCopy", nullptr, true},
        ArchivedCurrentCase{"TheSameBytes",
                            "VKTIMESTAMP = 1000\nBEGIN CCCAT = Head\nBEGIN CC = Headache\n"
                            "END CCDEFS\n",
                            true},
        ArchivedCurrentCase{"EditedUnderTheSameStamp",
                            "VKTIMESTAMP = 1000\nBEGIN CCCAT = Head\nBEGIN CC = Dizziness\n"
                            "END CCDEFS\n",
                            false}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace talvo
