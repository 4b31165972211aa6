// talvo-hotsync run as a process against real handheld directories, for what a sync must
// never do with patient data: leave it readable by others, give it to another user, write it
// through a planted link, hang on a FIFO, run twice on one handheld (or beside the charting
// stand-in), leave killed runs' temporaries, or save beside a folder named without its
// trailing '/'.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "handheld/sync_manager.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::ScopedUmask;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
const std::string kChart = std::string(TALVO_FIXTURES_DIR) + "/charts/er_history_male_years.chart";
// The .pat and .txt paths the tests look for are both built from this one name, so it has to match
// what the sync makes of the patient in kChart.
const std::string kRecordName = "HALVORSEN ERIK 20071 BED 4";
// Every sync is killed after this long: a hang fails the test instead of holding it.
const std::string kSyncSeconds = "60";
constexpr int kTimedOut = 128 + 9;  // timeout -s KILL: the child was killed
// A user other than root, given ownership of the planted files; kDaemon is a second one, for when
// the folder and the link in it must have different owners.
constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1;

// lstat reports a symbolic link's own mode rather than its target's. If it fails, the expectation
// is recorded and the mode returned is 0, since st starts zeroed.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

class HotSyncSafety : public ::testing::Test {
  protected:
    // Runs before each test: the folders and voskari.ini have to exist before a sync, and the
    // handheld has to be initialised before chart() or hotsync() uses it. The check is an EXPECT
    // because a fatal ASSERT returns from its function, which a constructor does not allow.
    HotSyncSafety() {
        install = dir.file("desktop") + "/";
        handheld = dir.file("handheld");
        for (const char* folder : {"records", "printouts", "archive", "pdf"}) {
            fs::create_directories(install + folder);
        }
        // Everything in voskari.ini except the three folder lines, kept so that write_settings()
        // can be called again with another ending without repeating the rest.
        settings = "[VOSKARI]\nCurrentAppDefFile=" + kTemplate + "\nTraceFileName=" + install +
                   "trace.log\nUploadModifiedRecords=1\nDownloadModifiedTemplates=1\n"
                   "PrintToFile=1\nPrintToPrinter=1\n";
        write_settings("/");
        EXPECT_EQ(run_tool(TALVO_HANDHELD_CLI, {"init", handheld}).status, 0);
    }

    // The three folder settings, each followed by end ("/", or "" for none).
    void write_settings(const std::string& end) {
        write_file(install + "voskari.ini", settings + "PatientRecordDir=" + install + "records" +
                                                end + "\nPrintoutDir=" + install + "printouts" +
                                                end + "\nTemplateArchiveDir=" + install +
                                                "archive" + end + "\n");
    }

    // A failed ASSERT here leaves only this helper, not the test that called it; the test runs on
    // and its own checks then fail too.
    void chart() {
        ASSERT_EQ(run_tool(TALVO_HANDHELD_CLI, {"chart", handheld, kTemplate, kChart}).status, 0);
    }

    // One sync of the handheld, killed should it outlast kSyncSeconds.
    ToolResult hotsync() {
        // timeout passes on the exit status of the command it ran, so tests can compare run.status
        // with the sync's own 0, 1 or 3, and with kTimedOut when it had to be killed.
        return run_tool("/usr/bin/timeout",
                        {"-s", "KILL", kSyncSeconds, TALVO_HOTSYNC, "--handheld", handheld},
                        {"TALVO_INSTALL_DIR=" + install, "TALVO_HANDHELD=", "TALVO_ANSWERS=yes",
                         "TALVO_PRINT_TO_PDF=" + install + "pdf", "TZ=UTC"});
    }

    std::string record() const { return install + "records/" + kRecordName + ".pat"; }
    std::string printout() const { return install + "printouts/" + kRecordName + ".txt"; }

    TempDir dir;
    std::string install;
    std::string handheld;
    std::string settings;
};

TEST_F(HotSyncSafety, UnderTheUsualUmaskNothingOfThePatientsIsOpenToOthers) {
    // The tool's process inherits this mask. A file created with a plain 0666 would come out as
    // 0666 & ~022 = 0644, readable by others, so the test passes only if the sync narrows the
    // modes itself.
    ScopedUmask mask(022);
    chart();
    ToolResult run = hotsync();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // These four paths are known beforehand; the names in pdf and archive are not, so those
    // folders are listed instead.
    std::vector<std::string> files = {record(), printout(), install + "trace.log",
                                      handheld + "/HotSync.log"};
    for (const char* folder : {"pdf", "archive"}) {
        for (const auto& entry : fs::directory_iterator(install + folder)) {
            files.push_back(entry.path().string());
        }
    }
    // 4 fixed paths + 1 PDF + 1 template = 6. Without this count, a PDF or template that was never
    // made would go unchecked and the loop would still pass.
    ASSERT_EQ(files.size(), 6u) << "one PDF and one archived template";
    for (const std::string& file : files) {
        // Only the bits for others are tested: 0640 and 0660 pass, 0644 fails. The next check
        // rules out a file its owner can neither read nor write.
        EXPECT_EQ(mode_of(file) & 0007, 0u) << file;
        EXPECT_NE(mode_of(file) & 0600, 0u) << file;
    }
}

TEST_F(HotSyncSafety, ARecordPlantedByAnotherUserDoesNotMakeThemItsOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs to plant a file as another user";
    }
    // The planted file is writable by everyone, so opening and truncating it would succeed but
    // leave user 65534 as its owner. The owner check below holds only if the record ends up as a
    // file of the syncing user.
    write_file(record(), "planted");
    ASSERT_EQ(::chown(record().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(record().c_str(), 0666), 0);
    chart();
    ToolResult run = hotsync();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    struct stat st {};
    ASSERT_EQ(::stat(record().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0007, 0u);
    EXPECT_NE(read_file(record()), "planted");
}

TEST_F(HotSyncSafety, LinksPlantedInASharedStickyPrintoutFolderAreNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a folder and links of other users";
    }
    const std::string shared = install + "printouts";
    const std::string outside = dir.file("outside.txt");
    write_file(outside, "not for a printout");
    fs::create_symlink(outside, printout());
    // lchown changes the link itself; chown would follow it and give away outside.txt instead.
    // Link, folder and sync then belong to three different users, the case in which Linux may
    // refuse to follow a link in a sticky folder that everyone can write to.
    ASSERT_EQ(::lchown(printout().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(shared.c_str(), kDaemon, kDaemon), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    chart();
    // The link holds the printout's name without a record: it is kept aside as an earlier
    // printout, never written through, and the chart takes the name.
    ToolResult run = hotsync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string kept = install + "printouts/" + kRecordName + " (2).txt";
    EXPECT_NE(run.out.find("was kept as " + kRecordName + " (2).txt"), std::string::npos)
        << run.out;
    // The target's text shows that nothing went through the link, and the link still being one
    // under the new name shows that it was moved, not copied or replaced.
    EXPECT_EQ(read_file(outside), "not for a printout");
    EXPECT_TRUE(fs::is_symlink(kept));
    EXPECT_FALSE(fs::is_symlink(printout()));
    EXPECT_NE(read_file(printout()).find("HALVORSEN"), std::string::npos);
    EXPECT_TRUE(fs::exists(record()));
}

TEST_F(HotSyncSafety, AFifoAsThePatientDatabaseIsRefusedAtOnceAndNamed) {
    const std::string database = handheld + "/MD-pat0-Vsk1.pdb";
    // Opening a FIFO for reading normally blocks until something opens it for writing, which is
    // how a sync could hang here. chart() is not called first, because mkfifo fails if the name is
    // already taken.
    ASSERT_EQ(::mkfifo(database.c_str(), 0600), 0);
    ToolResult run = hotsync();
    // Checked before the status below and fatal, so that a hang is reported as one and not as a
    // mere wrong status.
    ASSERT_NE(run.status, kTimedOut) << "the sync hung on the FIFO";
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_NE(read_file(install + "trace.log").find("patient_db: Err: Failure opening database"),
              std::string::npos);
    // The user is told which file was refused.
    EXPECT_NE(run.err.find("open " + database + ": not a regular file"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_fifo(database));

    // What the Sync Manager layer tells of the refusal names the file.
    ASSERT_EQ(TalvoSyncAttach(handheld.c_str()), SYNCERR_NONE) << TalvoSyncLastError();
    SyncDbHandle db = 0;
    // An EXPECT, so that the detach below is reached even if the open wrongly succeeds. The
    // database is asked for without .pdb, while the error gives the full path of the file.
    EXPECT_NE(SyncOpenDatabase("MD-pat0-Vsk1", 0, &db, SYNC_MODE_READ), SYNCERR_NONE);
    EXPECT_EQ(std::string(TalvoSyncLastError()), "open " + database + ": not a regular file");
    TalvoSyncDetach();
}

TEST_F(HotSyncSafety, ASecondSyncOfOneHandheldIsRefused) {
    chart();
    ASSERT_EQ(TalvoSyncAttach(handheld.c_str()), SYNCERR_NONE) << TalvoSyncLastError();
    // This process is attached and plays the first sync. Both tools run to their end before the
    // detach, so each meets a handheld that is still held.
    ToolResult second = hotsync();
    // Nor does the charting stand-in write the patient database meanwhile.
    ToolResult charting = run_tool(TALVO_HANDHELD_CLI, {"chart", handheld, kTemplate, kChart});
    TalvoSyncDetach();
    EXPECT_EQ(charting.status, 1);
    EXPECT_NE(charting.err.find("the handheld " + handheld + " is being synced"), std::string::npos)
        << charting.err;
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("cannot attach the handheld " + handheld + ": the handheld " +
                              handheld + " is being synced"),
              std::string::npos)
        << second.err;
    // The refused run must stop before saving anything. The sync after the detach then shows that
    // the refusal left the handheld usable and the charted record still there to be saved.
    EXPECT_FALSE(fs::exists(record()));

    ToolResult after = hotsync();
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    EXPECT_TRUE(fs::exists(record()));
}

TEST_F(HotSyncSafety, TheNextSyncRemovesWhatKilledRunsLeftInTheHandheld) {
    const std::string temporary = handheld + "/MD-pat0-Vsk1.pdb.tmpK1lled";
    const std::string staging = handheld + "/.talvo-staging-K1lled";
    write_file(temporary, "a killed sync's patient database");
    // The folder is given a file because removing a folder that is not empty takes a recursive
    // delete; a plain rmdir would leave it behind.
    fs::create_directory(staging);
    write_file(staging + "/MD-cc0-Vsk1.pdb", "a killed compile's database");
    chart();
    ToolResult run = hotsync();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(staging));
    // The leftover's name begins with the real database's name, so a cleanup that matched on that
    // beginning alone would delete the patient database too.
    EXPECT_TRUE(fs::exists(handheld + "/MD-pat0-Vsk1.pdb"));
}

TEST_F(HotSyncSafety, AFolderSettingWithoutItsTrailingSeparatorSavesIntoTheFolder) {
    write_settings("");
    chart();
    ToolResult run = hotsync();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(record()));
    EXPECT_TRUE(fs::exists(printout()));
    // Where a plain joining of folder and file name would have saved: "records" + "HALVORSEN ERIK
    // 20071 BED 4.pat" gives a file beside the folder, named recordsHALVORSEN ERIK 20071 BED
    // 4.pat.
    EXPECT_FALSE(fs::exists(install + "records" + kRecordName + ".pat"));
    EXPECT_NE(
        read_file(install + "trace.log")
            .find("PatientRecordDir has no trailing separator, taken as " + install + "records/\n"),
        std::string::npos);
}

}  // namespace
}  // namespace talvo
