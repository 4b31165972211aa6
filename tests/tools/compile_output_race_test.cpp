// talvo compile --records and --pdb into one directory from two processes at once: the
// directory always ends up holding one whole template, the output of one of the two runs,
// never a mix of both; and a run that fails before its swap leaves the directory as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/directory_tree.h"
#include "common/test_support.h"
#include "handheld/palm_database.h"

namespace talvo {
namespace {

using testing_support::directory_tree;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::succeeded;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;
namespace fs = std::filesystem;

const std::string kSample = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
const char* const kFolders[] = {"MD-cc0-Vsk1", "MD-app0-Vsk1", "MD-fld0-Vsk1"};

// The sample with another time stamp, a section renamed and one chief complaint more: every
// one of the three databases differs from the sample's, the first also in its record count.
std::string variant_of_sample() {
    std::string text = read_file(kSample);
    auto replace = [&](const std::string& from, const std::string& to) {
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("VKTIMESTAMP = 931234567", "VKTIMESTAMP = 931299999");
    replace("BEGIN SECTION = Triage\n", "BEGIN SECTION = Triage Desk\n");
    replace("END CCDEFS", "BEGIN CC = Splinter\nENABLED FIELDS = F\nEND CCDEFS");
    return text;
}

// The records of the three .pdb files in dir, in order (their dates differ from run to run).
std::vector<std::vector<unsigned char>> pdb_records(const std::string& dir) {
    std::vector<std::vector<unsigned char>> records;
    for (const char* name : kFolders) {
        PalmDatabase db;
        EXPECT_TRUE(succeeded(read_palm_database(dir + "/" + name + ".pdb", db)));
        for (const PalmRecord& record : db.records) {
            records.push_back(record.data);
        }
        records.emplace_back();  // marks the end of one database
    }
    return records;
}

// A talvo run started without waiting for it; its standard error goes to err_file.
pid_t start_talvo(const std::vector<std::string>& args, const std::string& err_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(TALVO_CLI)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int result = posix_spawn(&pid, TALVO_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CompileOutputRace : public ::testing::Test {
  protected:
    void SetUp() override {
        variant_ = dir_.file("variant.txt");
        write_file(variant_, variant_of_sample());
        // Each template's output, made alone.
        for (const auto& [path, name] : {std::pair{kSample, "sample"}, {variant_, "variant"}}) {
            ToolResult result =
                run_tool(TALVO_CLI, {"compile", path, "--records", dir_.file(name), "--pdb",
                                     dir_.file(std::string(name) + "-pdb")});
            ASSERT_EQ(result.status, 0) << result.err;
        }
        sample_ = folders(dir_.file("sample"));
        variant_records_ = folders(dir_.file("variant"));
        ASSERT_NE(sample_, variant_records_);
        for (const char* folder : kFolders) {
            EXPECT_NE(directory_tree(dir_.file("sample") + "/" + folder),
                      directory_tree(dir_.file("variant") + "/" + folder))
                << folder;
        }
        sample_pdb_ = pdb_records(dir_.file("sample-pdb"));
        variant_pdb_ = pdb_records(dir_.file("variant-pdb"));
        ASSERT_NE(sample_pdb_, variant_pdb_);
    }

    // The three folders of a --records directory, without the lock file.
    static std::map<std::string, std::string> folders(const std::string& dir) {
        std::map<std::string, std::string> all = directory_tree(dir);
        all.erase(".talvo.lock");
        return all;
    }

    TempDir dir_;
    std::string variant_;
    std::map<std::string, std::string> sample_;
    std::map<std::string, std::string> variant_records_;
    std::vector<std::vector<unsigned char>> sample_pdb_;
    std::vector<std::vector<unsigned char>> variant_pdb_;
};

TEST_F(CompileOutputRace, TwoRunsIntoOneDirectoryLeaveOneWholeTemplate) {
    std::string out = dir_.file("out");
    std::string pdb = dir_.file("out-pdb");
    int sample_won = 0;
    for (int round = 0; round < 40; ++round) {
        pid_t first = start_talvo({"compile", kSample, "--records", out, "--pdb", pdb},
                                  dir_.file("first.err"));
        pid_t second = start_talvo({"compile", variant_, "--records", out, "--pdb", pdb},
                                   dir_.file("second.err"));
        ASSERT_EQ(wait_for(first), 0) << read_file(dir_.file("first.err"));
        ASSERT_EQ(wait_for(second), 0) << read_file(dir_.file("second.err"));

        std::map<std::string, std::string> records = folders(out);
        bool is_sample = records == sample_;
        ASSERT_TRUE(is_sample || records == variant_records_) << "round " << round;
        ASSERT_TRUE(fs::exists(out + "/.talvo.lock"));
        std::vector<std::vector<unsigned char>> databases = pdb_records(pdb);
        ASSERT_TRUE(databases == sample_pdb_ || databases == variant_pdb_) << "round " << round;
        // Three databases and the lock file: no staging folder left behind.
        ASSERT_EQ(directory_tree(pdb).size(), 4u) << "round " << round;
        sample_won += is_sample ? 1 : 0;
    }
    // Which run swaps in last is up to the scheduler; either way the result was whole.
    RecordProperty("sample_won", sample_won);
}

// A failed run leaves the previous template in place, whole, and no staging folder.
TEST_F(CompileOutputRace, ARunThatFailsBeforeItsSwapChangesNothing) {
    std::string out = dir_.file("out");
    ASSERT_EQ(run_tool(TALVO_CLI, {"compile", variant_, "--records", out}).status, 0);
    ASSERT_EQ(folders(out), variant_records_);

    // Writing the staged records fails: the run may write no file above 512 bytes (and
    // ignores the signal that would otherwise end it), so the write fails with EFBIG.
    ToolResult result = run_tool("/bin/sh", {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"",
                                             TALVO_CLI, "compile", kSample, "--records", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("talvo: --records " + out + ": write " + out + "/.talvo-staging-"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(": File too large"), std::string::npos) << result.err;
    EXPECT_EQ(folders(out), variant_records_);

    // A file where a database folder belongs is refused before anything is swapped.
    fs::remove_all(out + "/MD-fld0-Vsk1");
    write_file(out + "/MD-fld0-Vsk1", "not a folder");
    std::map<std::string, std::string> before = folders(out);
    result = run_tool(TALVO_CLI, {"compile", kSample, "--records", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "talvo: --records " + out + ": replace " + out + "/MD-fld0-Vsk1: Not a directory\n");
    EXPECT_EQ(folders(out), before);
}

// The last folder may not be moved by the user who runs the compile (moving a folder
// rewrites its ".."): the two folders swapped before it are swapped back. Root runs the
// compile as the user nobody for this, when nobody can run the tool from where it is built.
TEST_F(CompileOutputRace, AFolderThatCannotBeReplacedLeavesAllThreeAsTheyWere) {
    // Runs talvo with args, as nobody when the test runs as root.
    auto talvo_as_user = [](const std::vector<std::string>& args) {
        if (::geteuid() != 0) {
            return run_tool(TALVO_CLI, args);
        }
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        TALVO_CLI};
        all.insert(all.end(), args.begin(), args.end());
        return run_tool("/usr/bin/setpriv", all);
    };
    if (talvo_as_user({"--version"}).status != 0) {
        GTEST_SKIP() << "the user nobody cannot run " << TALVO_CLI;
    }
    std::string out = dir_.file("out");
    ASSERT_EQ(run_tool(TALVO_CLI, {"compile", variant_, "--records", out}).status, 0);
    std::string sample_copy = dir_.file("sample.txt");
    write_file(sample_copy, read_file(kSample));
    for (const std::string& path :
         {dir_.path().string(), out, out + "/MD-cc0-Vsk1", out + "/MD-app0-Vsk1", sample_copy}) {
        ::chmod(path.c_str(), fs::is_directory(path) ? 0777 : 0644);
    }
    ::chmod((out + "/MD-fld0-Vsk1").c_str(), 0555);
    // A folder's lock is its user's alone outside a set-group-id folder: the one the first
    // compile made is given to the user of the second.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((out + "/.talvo.lock").c_str(), 65534, 65534), 0);
    }

    ToolResult result = talvo_as_user({"compile", sample_copy, "--records", out});
    ::chmod((out + "/MD-fld0-Vsk1").c_str(), 0755);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("/MD-fld0-Vsk1: Permission denied"), std::string::npos) << result.err;
    EXPECT_EQ(folders(out), variant_records_);
}

}  // namespace
}  // namespace talvo
