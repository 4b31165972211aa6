// talvo print: a charted record printed with the template named on the command line or
// selected through the configuration (current template, then the archive), to a file, to
// standard output or to the printout directory; and the refusals, which print nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// The sample template is read in place and never written by these tests. Several of them edit a
// copy by searching for the exact text "VKTIMESTAMP = 931234567", so the file must keep that line
// as it is.
const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
// The chart must end with exactly this text. No newline follows it, because the first test
// compares the very last characters of the printout.
constexpr const char* kEnding = "Reviewed and approved by: ___________________________";

// An install directory whose voskari.ini names a current template, an archive and a printout
// directory, and a record charted with the sample template.
class TalvoPrint : public ::testing::Test {
  protected:
    // The order matters here: the directories and the current template must exist before
    // voskari.ini names them, and the record comes last because chart() runs the tool with
    // install_ as its install directory.
    void SetUp() override {
        // The directory strings end in '/', so a file name can be appended to them directly, as in
        // printouts_ + "long.txt".
        install_ = dir_.path().string() + "/";
        printouts_ = dir_.file("printouts") + "/";
        archive_ = dir_.file("archive") + "/";
        fs::create_directory(printouts_);
        fs::create_directory(archive_);
        current_ = dir_.file("current.txt");
        // The current template is a copy, so a test can rewrite or remove it without touching the
        // shared sample.
        fs::copy_file(kTemplate, current_);
        write_file(dir_.file("voskari.ini"), "[VOSKARI]\nCurrentAppDefFile=" + current_ +
                                                 "\nPrintoutDir=" + printouts_ +
                                                 "\nTemplateArchiveDir=" + archive_ + "\n");
        record_ = chart("DOE JOHN ID1 ID2.pat", "CHIEF COMPLAINT = 1\n");
    }

    // Charts a record with the sample template: a few fields and the given extra lines.
    std::string chart(const std::string& name, const std::string& extra) {
        // Each call overwrites the same description file, which is harmless because the record is
        // made from it before chart() returns. The name may include a folder, as in
        // "records/x.pat", but that folder must already exist.
        std::string description = dir_.file("c.chart");
        // The extra lines go last, after the common fields. They must supply the chief complaint,
        // which the common part leaves out, and each of them ends with its own newline.
        write_file(description,
                   "NAME = DOE JOHN\nID1 = ID1\nID2 = ID2\nAGE = 42\nSEX = male\n"
                   "MRN = A-77\nFIELD 1 = 10:42\nFIELD 21 = 0 | 1\n" +
                       extra);
        std::string path = dir_.file(name);
        ToolResult made = talvo({"chart", kTemplate, description, "-o", path});
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed charting
        // is recorded here and the test runs on with the path of a record that may not exist.
        EXPECT_EQ(made.status, 0) << made.err;
        return path;
    }
    // Runs the tool with this test's install directory, so that a run without --template finds the
    // voskari.ini written by SetUp or rewritten by the test.
    ToolResult talvo(const std::vector<std::string>& args) const {
        return run_tool(TALVO_CLI, args, {"TALVO_INSTALL_DIR=" + install_});
    }
    // The names come in whatever order the directory gives them. The tests expect none or a single
    // name here; a test expecting more would have to sort them first.
    std::vector<std::string> printout_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(printouts_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir dir_;
    std::string install_;
    std::string printouts_;
    std::string archive_;
    // The path CurrentAppDefFile holds in voskari.ini. Tests change what lies at this path, not
    // the setting, to simulate a newer or a vanished template.
    std::string current_;
    std::string record_;
};

// The file printout is checked in detail first, then serves as the reference for standard output,
// which must match it byte for byte.
TEST_F(TalvoPrint, PrintsTheSameChartToAFileAndToStandardOutput) {
    std::string out = dir_.file("chart.txt");
    ToolResult to_file = talvo({"print", record_, "--template", kTemplate, "--out", out});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "printout: " + out + "\n");
    std::string text = read_file(out);
    // The opening is 31 characters long: two newlines, 28 characters of heading and the newline
    // that ends it. The two spaces after the name belong to the expected text.
    EXPECT_EQ(text.substr(0, 31), "\n\nPatient: DOE JOHN,  ID1, ID2\n");
    EXPECT_NE(text.find("\n    Cardiopulmonary, Chest pain\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    Seen at 10:42.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Fever - no."), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(kEnding).size()), kEnding);

    ToolResult to_stdout = talvo({"print", record_, "--template", kTemplate, "--out", "-"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    // With "-" the chart is all that standard output holds. The "printout:" line would spoil it
    // for a program reading the chart from a pipe.
    EXPECT_EQ(to_stdout.out, text);
    // Both runs named where the chart goes, so the configured printout directory must have stayed
    // empty.
    EXPECT_TRUE(printout_files().empty());
}

TEST_F(TalvoPrint, SelectsTheCurrentTemplateThroughTheConfiguration) {
    // Naming the template bypasses the selection, so this text is the reference for what the
    // configured template must produce.
    std::string expected = talvo({"print", record_, "--template", kTemplate, "--out", "-"}).out;
    ToolResult result = talvo({"print", record_});
    ASSERT_EQ(result.status, 0) << result.err;
    // Without --out the printout goes to PrintoutDir under the record's file name, with .txt in
    // place of .pat.
    std::string printout = printouts_ + "DOE JOHN ID1 ID2.txt";
    EXPECT_EQ(result.out, "printout: " + printout + "\n");
    EXPECT_EQ(printout_files(), std::vector<std::string>{"DOE JOHN ID1 ID2.txt"});
    EXPECT_EQ(read_file(printout), expected);

    // --out without --template still selects through the configuration.
    ToolResult to_stdout = talvo({"print", record_, "--out", "-"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, expected);
}

// The same command is run before and after the matching template is put in the archive, so its
// success can only come from the archived file.
TEST_F(TalvoPrint, FindsAnArchivedTemplateByTheRecordsTimeStamp) {
    std::string expected = talvo({"print", record_, "--template", kTemplate, "--out", "-"}).out;
    // The current template is a newer version; the record's version is in the archive.
    std::string text = read_file(kTemplate);
    // The 23 characters replaced are the whole of "VKTIMESTAMP = 931234567": 11 for the word, 3
    // for " = " and 9 for the digits. If the text were not found, replace() would throw and fail
    // the test.
    text.replace(text.find("VKTIMESTAMP = 931234567"), 23, "VKTIMESTAMP = 999999999");
    write_file(current_, text);
    // Neither place has the record's version yet: the current template now says 999999999 and the
    // archive is empty. The tool must give up rather than print with the template it has.
    ToolResult missing = talvo({"print", record_, "--out", "-"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "talvo: Couldn't find matching template for patient record.\n");
    EXPECT_EQ(missing.out, "");

    // The archive is searched by file name, so the copy must carry the record's time stamp,
    // 931234567, between "app_def_" and ".txt".
    fs::copy_file(kTemplate, archive_ + "app_def_931234567.txt");
    ToolResult found = talvo({"print", record_, "--out", "-"});
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, expected);
}

// The other template differs from the sample in its time stamp alone, by one. The refusal can
// therefore have no other cause, and the forced printout must equal the usual one.
TEST_F(TalvoPrint, RefusesATemplateOfAnotherTimeStampUnlessTold) {
    std::string other = dir_.file("other.txt");
    std::string text = read_file(kTemplate);
    text.replace(text.find("VKTIMESTAMP = 931234567"), 23, "VKTIMESTAMP = 931234568");
    write_file(other, text);
    std::string out = dir_.file("chart.txt");
    ToolResult refused = talvo({"print", record_, "--template", other, "--out", out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "talvo: " + record_ +
                               " was charted with the template of time stamp 931234567, but " +
                               other +
                               " has time stamp 931234568; printed with another template the "
                               "chart would be wrong (--ignore-timestamp prints it anyway)\n");
    // The check comes before the output is opened: a refused print does not even leave an empty
    // file.
    EXPECT_FALSE(fs::exists(out));

    ToolResult forced =
        talvo({"print", record_, "--template", other, "--out", out, "--ignore-timestamp"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_file(out), talvo({"print", record_, "--template", kTemplate, "--out", "-"}).out);
}

// Every record here fails for a different reason, once with the template and output named and once
// through the configuration. In both cases an earlier printout must survive.
TEST_F(TalvoPrint, RefusalsAndFailuresLeaveNoPrintout) {
    // Charting accepts this format version, and the chief complaint of the next record too, as
    // chart() expects success. It is printing that must refuse them.
    std::string newer = chart("newer.pat", "CHIEF COMPLAINT = 1\nFORMAT VERSION = 3\n");
    std::string beyond = chart("beyond.pat", "CHIEF COMPLAINT = 19\n");
    // Charted with a template of the same time stamp that holds fewer strings.
    std::string smaller = dir_.file("smaller.pat");
    std::string description = dir_.file("small.chart");
    write_file(description, "NAME = A B\nCHIEF COMPLAINT = 1\n");
    ASSERT_EQ(talvo({"chart", std::string(TALVO_FIXTURES_DIR) + "/records_small.txt", description,
                     "-o", smaller})
                  .status,
              0);
    // The first 100 bytes of a good record make one that starts properly and breaks off in the
    // middle.
    std::string broken = dir_.file("broken.pat");
    write_file(broken, read_file(record_).substr(0, 100));
    struct Case {
        std::string record;
        std::string error;
    };
    // Each error is compared as the start of the message. The one for the broken record has no
    // newline, since more text may follow the path there.
    const std::vector<Case> cases = {
        {newer, "talvo: " + newer +
                    ": record created with a newer program (format version 3); this program "
                    "prints versions up to 2\n"},
        {beyond,
         "talvo: " + beyond + ": NULL catrec (chief complaint 19 is not in the template)\n"},
        {smaller, "talvo: " + smaller + ": Invalid string number\n"},
        {broken, "talvo: Not a valid patient record file: " + broken},
        {dir_.file("none.pat"), "talvo: Failure opening file: " + dir_.file("none.pat") + "\n"},
    };
    std::string out = dir_.file("chart.txt");
    for (const Case& c : cases) {
        for (bool with_template : {true, false}) {
            std::vector<std::string> args = {"print", c.record};
            if (with_template) {
                args.insert(args.end(), {"--template", kTemplate, "--out", out});
            }
            // The file is written anew for each run, so a run that emptied or replaced it is
            // caught at once and cannot hide behind the run before.
            write_file(out, "earlier printout");
            ToolResult result = talvo(args);
            EXPECT_EQ(result.status, 1) << c.record;
            EXPECT_EQ(result.err.substr(0, c.error.size()), c.error);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(read_file(out), "earlier printout");
            // This covers the runs without a template, whose printout would have gone to the
            // printout directory instead of the file above.
            EXPECT_TRUE(printout_files().empty());
        }
    }
}

// The trace is checked for a line from the start of the job and one from its end, which shows that
// it covers the whole print.
TEST_F(TalvoPrint, WritesTheTraceItIsAskedFor) {
    std::string trace = dir_.file("trace.txt");
    ToolResult result = talvo({"print", record_, "--template", kTemplate, "--out",
                               dir_.file("chart.txt"), "--trace", trace});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string text = read_file(trace);
    EXPECT_NE(text.find("Trying to print patient: DOE JOHN\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Done printing patient record\n"), std::string::npos) << text;
}

// An install directory is needed just for what the command line leaves open. Here --out alone
// still needs voskari.ini to find the template, while --template with --out needs nothing from it.
TEST_F(TalvoPrint, WithoutAnInstallDirectoryOnlyTemplateAndOutWork) {
    std::vector<std::string> env = {"TALVO_INSTALL_DIR=" + dir_.file("nowhere") + "/"};
    ToolResult selected = run_tool(TALVO_CLI, {"print", record_, "--out", "-"}, env);
    EXPECT_EQ(selected.status, 1);
    EXPECT_EQ(selected.err,
              "talvo: " + dir_.file("nowhere") + "/voskari.ini: Ini file does not exist\n");
    ToolResult named =
        run_tool(TALVO_CLI, {"print", record_, "--template", kTemplate, "--out", "-"}, env);
    EXPECT_EQ(named.status, 0) << named.err;
}

// Two ways of having no current template are told apart: a configured file that is gone is named
// with the system's reason, and a setting that is absent is reported against voskari.ini itself.
TEST_F(TalvoPrint, AConfiguredTemplateThatCannotBeOpenedIsNamed) {
    fs::remove(current_);
    ToolResult missing = talvo({"print", record_, "--out", "-"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "talvo: " + current_ +
                               ": Failure opening template file: No such file or directory\n");
    // The file is replaced whole, so CurrentAppDefFile and the archive directory are both unset
    // from here on.
    write_file(dir_.file("voskari.ini"), "[VOSKARI]\nPrintoutDir=" + printouts_ + "\n");
    ToolResult unset = talvo({"print", record_, "--out", "-"});
    EXPECT_EQ(unset.status, 1);
    EXPECT_EQ(unset.err, "talvo: " + dir_.file("voskari.ini") +
                             ": Failure opening template file: CurrentAppDefFile names no file\n");
}

// A printout that cannot be written whole says which file and why after the fixed text.
TEST_F(TalvoPrint, APrintoutThatCannotBeWrittenNamesItsFileAndTheReason) {
    // On Linux /dev/full can be opened, but writing to it fails for lack of space. That reaches
    // the write error, not the opening error tested further down.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    ToolResult full = talvo({"print", record_, "--template", kTemplate, "--out", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err,
              "talvo: Failure writing text file for printing: /dev/full: No space left on "
              "device\n");
}

// Mistakes on the command line exit with 2 and show the usage on standard error, unlike failed
// prints, which exit with 1. Asking for help is no error: it exits with 0 and goes to standard
// output.
TEST_F(TalvoPrint, UsageErrorsAndHelp) {
    // Among the refused forms, --ignore-timestamp needs a --template to apply to, and an empty
    // --out is treated like a missing one.
    const std::vector<std::vector<std::string>> usage = {
        {"print"},
        {"print", record_, record_},
        {"print", record_, "--ignore-timestamp"},
        {"print", record_, "--out"},
        {"print", record_, "--out", ""},
    };
    for (const auto& args : usage) {
        ToolResult result = talvo(args);
        EXPECT_EQ(result.status, 2) << args.size();
        EXPECT_NE(result.err.find("usage: talvo print RECORD.pat"), std::string::npos)
            << result.err;
    }
    ToolResult help = talvo({"print", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--ignore-timestamp"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--printer"), std::string::npos) << help.out;
}

// A printout written again keeps the mode the earlier one was given; --out onto a symbolic
// link writes the link's target and leaves the link.
TEST_F(TalvoPrint, APrintoutWrittenOverKeepsItsModeAndALinkIsWrittenThrough) {
    std::string expected = talvo({"print", record_, "--template", kTemplate, "--out", "-"}).out;
    // A failed run would leave this text empty, and the comparisons below would then accept empty
    // printouts.
    ASSERT_FALSE(expected.empty());
    // The status is that of the file a link leads to, not of the link itself. The mask drops
    // everything but the permission bits.
    auto mode_of = [](const std::string& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };

    // Over the earlier printout in the printout directory.
    std::string usual = printouts_ + "DOE JOHN ID1 ID2.txt";
    write_file(usual, "earlier printout");
    // Mode 0640 is set on purpose: a file made afresh under the common umask 022 would get 0644,
    // so a printout replaced without copying the mode would show.
    fs::permissions(usual, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ToolResult again = talvo({"print", record_});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(usual), expected);
    EXPECT_EQ(mode_of(usual),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Through a link to a link to a file elsewhere, and through a dangling link.
    fs::create_directory(dir_.file("charts"));
    std::string target = dir_.file("charts/kept.txt");
    write_file(target, "earlier printout");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // A relative link is resolved from the folder that holds it, so "charts/kept.txt" leads into
    // the charts folder beside the link. The next link has an absolute path, so both kinds are
    // followed in one chain.
    fs::create_symlink("charts/kept.txt", dir_.file("middle.txt"));
    fs::create_symlink(dir_.file("middle.txt"), dir_.file("latest.txt"));
    // The target does not exist yet but its folder does, so printing through this link must create
    // charts/new.txt.
    fs::create_symlink("charts/new.txt", dir_.file("dangling.txt"));
    for (const char* link : {"latest.txt", "dangling.txt"}) {
        ToolResult through =
            talvo({"print", record_, "--template", kTemplate, "--out", dir_.file(link)});
        ASSERT_EQ(through.status, 0) << through.err;
        // The message repeats the path as it was given, not the file the link leads to.
        EXPECT_EQ(through.out, "printout: " + dir_.file(link) + "\n");
        EXPECT_TRUE(fs::is_symlink(dir_.file(link))) << link;
    }
    // The link in the middle of the chain must survive too. A tool that followed a single link
    // would have replaced it with a plain file.
    EXPECT_TRUE(fs::is_symlink(dir_.file("middle.txt")));
    EXPECT_EQ(read_file(target), expected);
    EXPECT_EQ(mode_of(target), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(dir_.file("charts/new.txt")), expected);
    // Just the number of entries matters: kept.txt, written through the two links, and new.txt,
    // made through the dangling one.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.file("charts"))) {
        ++files;
    }
    EXPECT_EQ(files, 2u);  // no temporary left beside the targets
}

// A printout file that cannot be made: the path, the system's message and the reason.
TEST_F(TalvoPrint, APrintoutThatCannotBeMadeNamesThePathAndTheReason) {
    // Creating a link does not check its target, so two links can point at each other. Following
    // them never reaches a file, and the system reports too many levels.
    fs::create_symlink("loop-b.txt", dir_.file("loop-a.txt"));
    fs::create_symlink("loop-a.txt", dir_.file("loop-b.txt"));
    struct Case {
        std::string out;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {dir_.file("missing/chart.txt"), "No such file or directory"},
        {dir_.file("loop-a.txt"), "Too many levels of symbolic links"},
        {dir_.file("dangling-into-missing.txt"), "No such file or directory"},
    };
    // Unlike the dangling link of the test above, this one leads into a folder that does not
    // exist, so its target cannot be created.
    fs::create_symlink("missing/x.txt", dir_.file("dangling-into-missing.txt"));
    for (const Case& c : cases) {
        ToolResult result = talvo({"print", record_, "--template", kTemplate, "--out", c.out});
        EXPECT_EQ(result.status, 1) << c.out;
        EXPECT_EQ(result.err, "talvo: " + c.out +
                                  ": Failure opening text file for printing: " + c.reason + "\n");
        EXPECT_EQ(result.out, "");
    }
    // After the failures the looping link is still a link, and the missing folder was not created
    // to make the path work.
    EXPECT_TRUE(fs::is_symlink(dir_.file("loop-a.txt")));
    EXPECT_FALSE(fs::exists(dir_.file("missing")));
}

// The printout takes the name of the record's file, not the patient's: a record file named
// "long.pat" whose patient name is 300 characters long prints to long.txt.
TEST_F(TalvoPrint, ThePrintoutTakesTheRecordFilesName) {
    // A file name on the usual Linux file systems holds at most 255 bytes, so a printout named
    // after this patient could not be created at all.
    std::string long_name(300, 'L');
    std::string description = dir_.file("long.chart");
    // The description is written here because chart() puts its own NAME line first.
    write_file(description, "NAME = " + long_name +
                                "\nID1 = ID1\nID2 = ID2\nAGE = 42\n"
                                "CHIEF COMPLAINT = 1\n");
    std::string record = dir_.file("long.pat");
    ToolResult made = talvo({"chart", kTemplate, description, "-o", record});
    ASSERT_EQ(made.status, 0) << made.err;

    std::string trace = dir_.file("trace.txt");
    ToolResult result = talvo({"print", record, "--trace", trace});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string cut = printouts_ + "long.txt";
    EXPECT_EQ(result.out, "printout: " + cut + "\n");
    EXPECT_EQ(printout_files(), std::vector<std::string>{"long.txt"});
    // Looking for the first 60 characters of the name is enough to recognise the patient, and does
    // not depend on how the heading lays out the rest.
    EXPECT_NE(read_file(cut).find("Patient: " + long_name.substr(0, 60)), std::string::npos);
    // The trace line holds as much of the path as a trace line takes, and ends the line.
    std::string line = ("Print file name: " + cut).substr(0, 254) + "\n";
    // The text before the path takes 17 of the 254 characters, which leaves 237 for the path. A
    // shorter path must appear whole, a longer one must break off exactly there, and the newline
    // must follow in both cases.
    EXPECT_NE(read_file(trace).find(line), std::string::npos) << read_file(trace);
}

// A record kept under a number prints under its own name, beside itself, never over the newer
// record's printout; a record file from elsewhere is not printed beside a record of its name
// in the records folder that holds another encounter.
TEST_F(TalvoPrint, ARecordKeptUnderANumberPrintsUnderItsOwnName) {
    const std::string records = dir_.file("records") + "/";
    fs::create_directory(records);
    // SetUp leaves PatientRecordDir unset. It is added here because the tool must know the records
    // folder to compare a record from elsewhere with the one kept there.
    write_file(dir_.file("voskari.ini"),
               "[VOSKARI]\nCurrentAppDefFile=" + current_ + "\nPrintoutDir=" + printouts_ +
                   "\nPatientRecordDir=" + records + "\nTemplateArchiveDir=" + archive_ + "\n");
    const std::string plain = records + "DOE JOHN ID1 ID2.pat";
    const std::string kept = records + "DOE JOHN ID1 ID2 (2).pat";
    chart("records/DOE JOHN ID1 ID2.pat", "CHIEF COMPLAINT = 1\nNOTE 0 = first visit here\n");
    // The first record has to be printed before the second is charted, so that there is a printout
    // to be renamed along with it.
    ASSERT_EQ(talvo({"print", plain}).status, 0);
    // Same names and same file as before, but another note: this makes it a different encounter,
    // so the first record moves to "(2)" instead of being overwritten.
    chart("records/DOE JOHN ID1 ID2.pat", "CHIEF COMPLAINT = 1\nNOTE 0 = second visit here\n");
    // The first record was kept with its printout; the newer one is printed under the name.
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(printouts_ + "DOE JOHN ID1 ID2.txt"));
    ASSERT_EQ(talvo({"print", plain}).status, 0);

    ToolResult again = talvo({"print", kept});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "printout: " + printouts_ + "DOE JOHN ID1 ID2 (2).txt\n");
    EXPECT_EQ(read_file(printouts_ + "DOE JOHN ID1 ID2 (2).txt"),
              talvo({"print", kept, "--out", "-"}).out);
    // The chart starts the note with a capital, so "first visit here" is looked for as "First
    // visit here".
    EXPECT_NE(read_file(printouts_ + "DOE JOHN ID1 ID2 (2).txt").find("First visit here"),
              std::string::npos);
    // Read after the kept record was printed again, so finding the second visit here shows that
    // the reprint went to its own file. The text is also the reference for the last check.
    const std::string newest = read_file(printouts_ + "DOE JOHN ID1 ID2.txt");
    EXPECT_NE(newest.find("Second visit here"), std::string::npos);

    // The first record once more, from a folder of its own under the plain name.
    fs::create_directory(dir_.file("elsewhere"));
    // The copy holds the first visit under the plain name, so its printout would take the name
    // that now belongs to the second visit.
    const std::string copy = dir_.file("elsewhere") + "/DOE JOHN ID1 ID2.pat";
    fs::copy_file(kept, copy);
    ToolResult refused = talvo({"print", copy});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is the printout of another record"), std::string::npos)
        << refused.err;
    // The refusal must leave the second visit's printout exactly as it was.
    EXPECT_EQ(read_file(printouts_ + "DOE JOHN ID1 ID2.txt"), newest);
}

}  // namespace
}  // namespace talvo
