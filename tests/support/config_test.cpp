// The configuration store: finding voskari.ini through the registry layer, the named
// readers and writers, and the archived template name.
#include "support/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/test_support.h"
#include "platform/registry.h"
#include "support/trace.h"

namespace talvo {
namespace {

using testing_support::exception_message;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// An install directory in a temporary directory, named by TALVO_INSTALL_DIR for the test;
// the trace goes to a file beside it.
class ConfigTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so the directory, the trace file and
    // the saved value below belong to one test alone.
    void SetUp() override {
        // The text getenv returns belongs to the environment and may change once setenv runs, so
        // it is copied into a string before the variable is replaced.
        if (const char* old = std::getenv(kInstallDirVariable)) {
            saved_ = old;
        }
        // The trailing '/' matters: the file name is joined straight onto the variable's value, so
        // without it the lookup would go to a file beside the directory.
        install_dir_ = install_.path().string() + "/";
        ::setenv(kInstallDirVariable, install_dir_.c_str(), 1);
        trace_start(trace_path_.c_str());
    }
    void TearDown() override {
        // Unset and empty are different states for the lookup (no key, against a key without a
        // value), so a variable that was absent at the start is removed again, not set to "".
        if (saved_) {
            ::setenv(kInstallDirVariable, saved_->c_str(), 1);
        } else {
            ::unsetenv(kInstallDirVariable);
        }
    }
    std::string ini() const { return install_dir_ + "voskari.ini"; }
    std::string trace() const { return read_file(trace_path_); }
    // Turns a reader that fills an out parameter into one that returns its text. The std::string
    // is made from the buffer before the local dsstring is destroyed, so the caller gets a copy of
    // its own.
    static std::string text(void (*reader)(dsstring&)) {
        dsstring out;
        reader(out);
        return out.c_str();
    }

    TempDir install_;
    TempDir scratch_;
    std::string install_dir_;
    // Members are initialised in the order of their declaration, so scratch_ has to stay above
    // this line, which calls it.
    std::string trace_path_ = scratch_.file("trace.txt");

  private:
    // Holds no value when the variable was not set before the test, which TearDown tells apart
    // from a variable set to an empty text.
    std::optional<std::string> saved_;
};

TEST_F(ConfigTest, NamedReadersReadTheirKeysCaseInsensitively) {
    // The section name and several keys differ in case from the usual spelling, one line has
    // spaces around '=', and the lines end in CRLF. None of this may show in the values read
    // below.
    write_file(ini(),
               "; TALVO settings\r\n"
               "[voskari]\r\n"
               "patientrecorddir = /data/records/\r\n"
               "PRINTOUTDIR=/data/printouts/\r\n"
               "TemplateArchiveDir=/data/archive/\r\n"
               "CurrentAppDefFile=/data/app_def.txt\r\n"
               "uploadmodifiedrecords=1\r\n"
               "UploadAllRecords=0\r\n"
               "DownloadModifiedTemplates=2\r\n"
               "ForceDownloadTemplates=-1\r\n"
               "PrintToFile=1\r\n");
    EXPECT_EQ(text(config_get_patient_record_dir), "/data/records/");
    EXPECT_EQ(text(config_get_printout_dir), "/data/printouts/");
    EXPECT_EQ(text(config_get_template_archive_dir), "/data/archive/");
    EXPECT_EQ(text(config_get_current_app_def_file), "/data/app_def.txt");
    EXPECT_EQ(text(config_get_trace_file_name), "");  // absent: no trace
    EXPECT_EQ(config_get_upload_modified_records(), 1);
    EXPECT_EQ(config_get_upload_all_records(), 0);
    EXPECT_EQ(config_get_download_modified_templates(), 2);  // non-zero: set
    // The readers hand back the signed number as it stands in the file, not reduced to 0 or 1.
    EXPECT_EQ(config_get_force_download_templates(), -1);
    EXPECT_EQ(config_get_print_to_file(), 1);
    EXPECT_EQ(config_get_print_to_printer(), 0);  // absent
}

// The printing settings read back as written (the paper unchecked: the printout judges it),
// empty when absent.
TEST_F(ConfigTest, PrintingSettingsReadBack) {
    struct Case {
        const char* lines;
        const char* printer;
        const char* pdf_dir;
        const char* paper;
    };
    // The second row covers trimming and the folder rule together: the blank and the CR after
    // "ward/duplex" are dropped while its inner '/' stays, and "/srv/pdf" comes back as
    // "/srv/pdf/". The third and fourth rows show that a missing key and a key with no value both
    // read as empty.
    const Case cases[] = {
        {"PrinterName=ward\nPdfDir=/var/lib/talvo/pdf/\nPaperSize=A4\n", "ward",
         "/var/lib/talvo/pdf/", "A4"},
        {"printername = ward/duplex \r\npdfdir=/srv/pdf\r\npapersize=letter\r\n", "ward/duplex",
         "/srv/pdf/", "letter"},
        {"PaperSize=Legal\n", "", "", "Legal"},
        {"PrinterName=\nPdfDir=\nPaperSize=\n", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The section that follows holds a PrinterName of its own. In the rows without a printer
        // the answer must still be empty, which shows that a search does not run on past the end
        // of [VOSKARI].
        write_file(ini(), std::string("[VOSKARI]\n") + c.lines + "[OTHER]\nPrinterName=other\n");
        EXPECT_EQ(text(config_get_printer_name), c.printer);
        EXPECT_EQ(text(config_get_pdf_dir), c.pdf_dir);
        EXPECT_EQ(text(config_get_paper_size), c.paper);
    }
    // These spellings are what stands in the ini file, so a changed constant would no longer match
    // the names that existing files are written with, beyond a difference in case.
    EXPECT_STREQ(kPrinterNameKey, "PrinterName");
    EXPECT_STREQ(kPdfDirKey, "PdfDir");
    EXPECT_STREQ(kPaperSizeKey, "PaperSize");
}

// A folder named without its trailing '/' is still the folder (files go into it, not beside
// it as "recordsNAME.pat"); empty stays empty, the working directory.
TEST_F(ConfigTest, AFolderSettingWithoutItsTrailingSeparatorIsTakenAsTheFolder) {
    struct Case {
        const char* value;
        const char* read;
        // True where the reader has to add the separator, and so must leave a line about it in the
        // trace.
        bool traced;
    };
    // "/" already ends in a separator and is not doubled. The empty value must not gain one
    // either, since that would turn the working directory into the root.
    const Case cases[] = {
        {"/data/records", "/data/records/", true},
        {"/data/records/", "/data/records/", false},
        {"records", "records/", true},
        {"", "", false},
        {"/", "/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        write_file(ini(), std::string("[VOSKARI]\nPatientRecordDir=") + c.value +
                              "\nPrintoutDir=" + c.value + "\nTemplateArchiveDir=" + c.value +
                              "\nPdfDir=" + c.value + "\n");
        // The trace is started afresh for each case. The second case reads the same folder as the
        // first, so a line left over from the first would be found where none is expected.
        trace_start(trace_path_.c_str());
        EXPECT_EQ(text(config_get_patient_record_dir), c.read);
        EXPECT_EQ(text(config_get_printout_dir), c.read);
        EXPECT_EQ(text(config_get_template_archive_dir), c.read);
        EXPECT_EQ(text(config_get_pdf_dir), c.read);
        for (const char* key :
             {"PatientRecordDir", "PrintoutDir", "TemplateArchiveDir", "PdfDir"}) {
            // In the cases that are not traced this is the line that would have been written, and
            // its absence is what is checked.
            std::string line =
                std::string(key) + " has no trailing separator, taken as " + c.read + "\n";
            EXPECT_EQ(trace().find(line) != std::string::npos, c.traced) << trace();
        }
    }
    // The archived template name is built in the folder too.
    write_file(ini(), "[VOSKARI]\nTemplateArchiveDir=/data/archive\n");
    dsstring name;
    build_archived_template_name(name, 7);
    EXPECT_STREQ(name.c_str(), "/data/archive/app_def_7.txt");
}

TEST_F(ConfigTest, FindingTheFileIsTracedOnceAndEveryReadGoesToTheFile) {
    write_file(ini(), "[VOSKARI]\nPrintoutDir=/first/\n");
    EXPECT_EQ(text(config_get_printout_dir), "/first/");
    // The file changes between two reads with no call to reload it, so a value remembered from the
    // first read would show up as "/first/".
    write_file(ini(), "[VOSKARI]\nPrintoutDir=/second/\n");
    EXPECT_EQ(text(config_get_printout_dir), "/second/");
    // The whole trace is compared, so a second search for the file would fail here by repeating
    // these two lines.
    EXPECT_EQ(trace(),
              "Installdir value = " + install_dir_ + "\nFound .ini file name: " + ini() + "\n");
    EXPECT_EQ(config_state().ini_path.c_str(), ini());
}

TEST_F(ConfigTest, TextValueIsCutAt255Characters) {
    std::string value(300, 'd');
    write_file(ini(), "[VOSKARI]\nPatientRecordDir=" + value + "\n");
    dsstring cut;
    config_get_text(kPatientRecordDirKey, cut);
    EXPECT_EQ(std::string(cut.c_str()), value.substr(0, 255));
    // The cut comes before the separator is added: 300 characters become 255, and the folder
    // reader then returns 256 with the '/'.
    EXPECT_EQ(text(config_get_patient_record_dir), value.substr(0, 255) + "/");  // a folder
}

TEST_F(ConfigTest, FlagWritersKeepEveryOtherLineAndComment) {
    const std::string before =
        "; written by hand\n"
        "[VOSKARI]\n"
        "PatientRecordDir=/data/records/\n"
        "PrintToFile=0\n"
        "; the printer is in room 4\n"
        "\n"
        "[Elsewhere]\n"
        "PrintToFile=9\n";
    write_file(ini(), before);
    config_set_upload_modified_records(1);
    config_set_upload_all_records(0);
    config_set_force_download_templates(0);
    config_set_download_modified_templates(1);
    config_set_print_to_file(2);
    config_set_print_to_printer(-3);
    // A key already in the section is changed where it stands, so PrintToFile keeps its place
    // above the printer comment. The five missing keys are added in the order of the calls after
    // the section's last filled line, ahead of the blank line that parts it from the next section.
    // The PrintToFile under [Elsewhere] keeps its 9.
    EXPECT_EQ(read_file(ini()),
              "; written by hand\n"
              "[VOSKARI]\n"
              "PatientRecordDir=/data/records/\n"
              "PrintToFile=2\n"
              "; the printer is in room 4\n"
              "UploadModifiedRecords=1\n"
              "UploadAllRecords=0\n"
              "ForceDownloadTemplates=0\n"
              "DownloadModifiedTemplates=1\n"
              "PrintToPrinter=-3\n"
              "\n"
              "[Elsewhere]\n"
              "PrintToFile=9\n");
    EXPECT_EQ(config_get_print_to_file(), 2);
    EXPECT_EQ(config_get_print_to_printer(), -3);
    EXPECT_EQ(config_get_upload_modified_records(), 1);
}

// A save writes every value in one replacement of the file, and waits while a reader holds
// the configuration lock, so that a HotSync starting meanwhile reads one version whole.
TEST_F(ConfigTest, ASaveWritesAllValuesAtOnceAndWaitsForAReaderHoldingTheLock) {
    write_file(ini(), "[VOSKARI]\nPrintToFile=0\n");
    // Atomic because the saving thread sets it while this thread may be reading it.
    std::atomic<bool> saved{false};
    std::thread saver;
    {
        // The lock is taken before the thread starts, so the save cannot get in first. The
        // enclosing block releases it ahead of the join; joining inside the block would wait for
        // ever on a thread that is itself waiting for the lock.
        ConfigLock reading;
        saver = std::thread([&saved] {
            Status status = config_set_values(
                {{kPrintToFileKey, "1"}, {kPrintToPrinterKey, "1"}, {kPdfDirKey, "/pdf/"}});
            saved = status.is_ok();
        });
        // However long the reader takes, the file stays as it was while it holds the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Checks between the start of the thread and its join must not return early, as ASSERT_
        // would: destroying a std::thread that is still joinable ends the process.
        EXPECT_FALSE(saved);
        // These reads run on the thread that holds the lock, so they must return and not wait for
        // it.
        EXPECT_EQ(config_get_print_to_file(), 0);
        EXPECT_EQ(config_get_print_to_printer(), 0);
    }
    saver.join();
    EXPECT_TRUE(saved);
    // One call replaces the existing key in place and appends the other two in the order they were
    // given.
    EXPECT_EQ(read_file(ini()), "[VOSKARI]\nPrintToFile=1\nPrintToPrinter=1\nPdfDir=/pdf/\n");
}

TEST_F(ConfigTest, AFailedSaveNamesTheFileAndTheReasonAndChangesNothing) {
    const std::string before = "[VOSKARI]\nPrintToFile=0\n";
    write_file(ini(), before);
    // The rest of the test has no meaning if the file is still writable, so a failed chmod stops
    // it here.
    ASSERT_EQ(::chmod(ini().c_str(), 0444), 0);
    Status status = config_set_values({{kPrintToFileKey, "1"}});
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error(), EACCES);
    EXPECT_NE(status.message().find(ini()), std::string::npos) << status.message();
    EXPECT_EQ(read_file(ini()), before);
    // A value that cannot stand in the file is refused whole.
    ASSERT_EQ(::chmod(ini().c_str(), 0644), 0);
    // The file is writable again, so the refusal comes from the value and not from the
    // permissions. A line break would split the PdfDir entry into two lines. The first pair is
    // valid, yet PrintToFile must stay 0, because the values are taken together or not at all.
    EXPECT_EQ(config_set_values({{kPrintToFileKey, "1"}, {kPdfDirKey, "a\nb"}}).error(), EINVAL);
    EXPECT_EQ(read_file(ini()), before);
}

TEST_F(ConfigTest, InstallDirWithoutSeparatorReportsTheMissingFileOnceThenDefaults) {
    std::string bare = install_.path().string();  // no trailing separator
    ::setenv(kInstallDirVariable, bare.c_str(), 1);
    write_file(ini(), "[VOSKARI]\nPrintToFile=1\nPrintoutDir=/p/\n");  // not where it is looked for
    // The first access fails with the message. The reads after it no longer throw and give the
    // defaults, 0 and "".
    EXPECT_EQ(exception_message([] { config_get_print_to_file(); }), "Ini file does not exist");
    // For a directory /tmp/x this is /tmp/xvoskari.ini, while the file was written to
    // /tmp/x/voskari.ini.
    std::string glued = bare + "voskari.ini";
    EXPECT_EQ(config_state().ini_path.c_str(), glued);
    EXPECT_EQ(config_get_print_to_file(), 0);
    EXPECT_EQ(text(config_get_printout_dir), "");
    // Three reads leave a single exception line, so the missing file is reported once and not on
    // each access.
    EXPECT_EQ(trace(), "Installdir value = " + bare + "\nFound .ini file name: " + glued +
                           "\nException: Ini file does not exist\n");
}

TEST_F(ConfigTest, NoRegistryValueLooksForABareNameInTheCurrentDirectory) {
    ::setenv(kInstallDirVariable, "", 1);  // the key opens, the value is missing
    std::filesystem::path old = std::filesystem::current_path();
    // With no directory the bare name is resolved against the working directory. Moving to the
    // scratch directory keeps a voskari.ini that happens to lie where the tests are run from being
    // found.
    std::filesystem::current_path(scratch_.path());
    std::string first = exception_message([] { config_get_print_to_file(); });
    std::int32_t later = config_get_print_to_file();
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before the scratch directory goes away.
    std::filesystem::current_path(old);
    EXPECT_EQ(first, "Ini file does not exist");
    EXPECT_EQ(later, 0);
    EXPECT_EQ(config_state().ini_path.c_str(), std::string("voskari.ini"));
    EXPECT_EQ(trace(),
              "Installdir value = \nFound .ini file name: voskari.ini\n"
              "Exception: Ini file does not exist\n");
}

TEST_F(ConfigTest, NoRegistryKeyFailsEveryAccessUntilItCanBeOpened) {
    // With the variable unset, the expected failure holds only on a machine without this file.
    if (std::filesystem::exists(kInstallDirFile)) {
        GTEST_SKIP() << kInstallDirFile << " exists on this machine";
    }
    ::unsetenv(kInstallDirVariable);
    // Run twice because this failure, unlike a missing ini file, is not followed by defaults: the
    // second access throws the same message and the path is still empty.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(exception_message([] { config_get_print_to_file(); }),
                  "Couldn't find talvo install directory");
        EXPECT_EQ(config_state().ini_path.length(), 0);
    }
    // A writer needs the directory as well, and fails in the same way without creating a file.
    EXPECT_EQ(exception_message([] { config_set_print_to_file(1); }),
              "Couldn't find talvo install directory");
    EXPECT_FALSE(std::filesystem::exists(ini()));
    write_file(ini(), "[VOSKARI]\nPrintToFile=1\n");
    ::setenv(kInstallDirVariable, install_dir_.c_str(), 1);
    // Once the variable is back, the next access finds the file with no reset in between, so the
    // earlier failures left nothing behind that blocks it.
    EXPECT_EQ(config_get_print_to_file(), 1);
}

TEST_F(ConfigTest, ArchivedTemplateNameJoinsDirectoryAndUnsignedTimeStamp) {
    write_file(ini(), "[VOSKARI]\nTemplateArchiveDir=/data/archive/\n");
    struct Case {
        std::uint32_t timestamp;
        const char* expected;
    };
    // The last value is the largest 32-bit unsigned number, which would come out as -1 if it were
    // printed as signed. Zero must still give a digit.
    const Case cases[] = {{931234567u, "/data/archive/app_def_931234567.txt"},
                          {0u, "/data/archive/app_def_0.txt"},
                          {4294967295u, "/data/archive/app_def_4294967295.txt"}};
    std::string expected_trace;
    for (const Case& c : cases) {
        dsstring name;
        build_archived_template_name(name, c.timestamp);
        EXPECT_STREQ(name.c_str(), c.expected);
        expected_trace += std::string("built appdef filename: ") + c.expected + "\n";
    }
    std::string traced = trace();
    // The trace opens with the lines about finding the ini file, so just its tail is compared.
    // Were the trace shorter than the expected text, the unsigned difference would wrap and substr
    // would throw, which also fails the test.
    EXPECT_EQ(traced.substr(traced.size() - expected_trace.size()), expected_trace);
}

}  // namespace
}  // namespace talvo
