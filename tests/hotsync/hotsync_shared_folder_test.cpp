// Two members of the clinic's staff syncing into the same set-group-id folders (as the
// installed /var/lib/talvo and /var/log/talvo are), the first with a 077 umask: the second
// sync goes through, and whatever either made (records, printouts, PDFs, the archive, the
// trace, the journal, the folders' locks) is the group's to read and write and nobody
// else's. Outside such folders, a folder's lock is its user's alone. Run as root, the two
// syncs are run as two unprivileged users of a group of their own.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hotsync/hotsync_site.h"
#include "platform/file_lock.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr uid_t kDaemon = 1;
constexpr uid_t kNobody = 65534;

// A group id that no group of the system has, for the two users to share.
gid_t unused_group() {
    for (gid_t gid = 42000; gid < 60000; ++gid) {
        if (::getgrgid(gid) == nullptr) {
            return gid;
        }
    }
    return 0;
}

class HotSyncSharedFolder : public ::testing::Test, public HotSyncSite {
  protected:
    HotSyncSharedFolder() {
        ini["PrintToPrinter"] = "1";
        ini["TraceFileName"] = install + "log/trace.txt";
        write_ini();
        fs::create_directories(install + "log");
    }

    // The folders the syncs write into, each given to group gid with mode.
    std::vector<std::string> data_folders() const {
        return {records, printouts, pdfs, install + "archive/", install + "log/"};
    }

    void share_folders(gid_t gid, mode_t mode) {
        for (const std::string& folder : data_folders()) {
            ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), gid), 0) << folder;
            ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
        }
    }

    // Lets user (uid, of the group gid) reach the site and sync the handheld dir, with a home
    // of its own.
    void open_site_to(uid_t uid, gid_t gid, const std::string& dir) {
        for (fs::path up = fs::path(root);
             up != up.parent_path() && up != "/dev/shm" && up != fs::temp_directory_path();
             up = up.parent_path()) {
            ASSERT_EQ(::chmod(up.c_str(), 0755), 0) << up;
        }
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((install + "voskari.ini").c_str(), 0644), 0);
        const std::string home = home_of(uid);
        fs::create_directories(home);
        for (const std::string& own : {dir, home}) {
            ASSERT_EQ(::chown(own.c_str(), uid, gid), 0);
            for (const auto& entry : fs::recursive_directory_iterator(own)) {
                ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
            }
        }
    }

    std::string home_of(uid_t uid) const { return root + "/home-" + std::to_string(uid); }

    // One sync of dir under umask mask; as the user uid of group gid when as_user.
    ToolResult sync_as(const std::string& dir, unsigned mask, bool as_user, uid_t uid, gid_t gid) {
        ScopedUmask scoped(mask);
        std::vector<std::string> env = {"TALVO_INSTALL_DIR=" + install, "TALVO_HANDHELD=",
                                        "TALVO_ANSWERS=", "TALVO_PRINT_TO_PDF=" + pdfs};
        if (!as_user) {
            return run_tool(TALVO_HOTSYNC, {"--handheld", dir}, env);
        }
        env.push_back("HOME=" + home_of(uid));
        return run_tool("/usr/bin/setpriv",
                        {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                         "--clear-groups", "--", TALVO_HOTSYNC, "--handheld", dir},
                        env);
    }

    // Every file of the data folders (hidden ones too), with its stat.
    std::vector<std::pair<std::string, struct stat>> made_files() const {
        std::vector<std::pair<std::string, struct stat>> out;
        for (const std::string& folder : data_folders()) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                struct stat st {};
                EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
                out.emplace_back(entry.path().string(), st);
            }
        }
        return out;
    }
};

TEST_F(HotSyncSharedFolder, AColleaguesSyncAfterA077UmaskGoesThroughAndAllIsTheGroups) {
    const bool as_users = ::geteuid() == 0;
    const gid_t group = as_users ? unused_group() : ::getegid();
    ASSERT_NE(group, 0u);
    const std::string second = make_handheld("second");
    // The same patient on both handhelds: the second sync must read the first's record to
    // know it is saved already.
    chart_on(handheld, chart("DOE JOHN", "1", 1));
    chart_on(second, chart("DOE JOHN", "1", 1));
    chart_on(second, chart("ROE JANE", "2", 2));
    share_folders(group, 02770);
    if (as_users) {
        open_site_to(kDaemon, group, handheld);
        open_site_to(kNobody, group, second);
    }

    ToolResult first = sync_as(handheld, 077, as_users, kDaemon, group);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ToolResult next = sync_as(second, 022, as_users, kNobody, group);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_NE(next.out.find("1 already done"), std::string::npos) << next.out;

    std::vector<std::string> names;
    for (const auto& [path, st] : made_files()) {
        SCOPED_TRACE(path);
        names.push_back(fs::path(path).filename().string());
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_gid, group);
    }
    for (const char* name :
         {"DOE JOHN 1 .pat", "ROE JANE 2 .pat", "DOE JOHN 1 .txt", "ROE JANE 2 .txt",
          "DOE JOHN 1 .pdf", kDirectoryLockName, "trace.txt"}) {
        EXPECT_NE(std::count(names.begin(), names.end(), name), 0) << name;
    }
    EXPECT_FALSE(fs::exists(records + "DOE JOHN 1  (2).pat")) << "the same record kept twice";
    if (as_users) {
        struct stat st {};
        ASSERT_EQ(::stat((records + "ROE JANE 2 .pat").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody);
    }
}

TEST_F(HotSyncSharedFolder, OutsideASharedFolderTheLockIsTheUsersAlone) {
    struct Case {
        unsigned umask;
        mode_t file_bits;
    };
    for (const Case& c : {Case{022, 0640}, Case{077, 0600}, Case{0, 0660}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
        for (const auto& [path, st] : made_files()) {
            fs::remove(path);
        }
        share_folders(::getegid(), 0755);
        chart_on(handheld, chart("DOE JOHN", std::to_string(c.umask), 1));
        ToolResult run = sync_as(handheld, c.umask, false, 0, 0);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (const auto& [path, st] : made_files()) {
            SCOPED_TRACE(path);
            const bool lock = fs::path(path).filename() == kDirectoryLockName;
            EXPECT_EQ(st.st_mode & 07777, lock ? 0600u : c.file_bits);
        }
        EXPECT_TRUE(fs::exists(records + kDirectoryLockName));
    }
}

}  // namespace
}  // namespace talvo
