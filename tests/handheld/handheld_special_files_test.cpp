// A handheld folder restored from a backup may hold anything at the names of its files: a
// symbolic link to a file outside, a FIFO, a folder. Each is refused at once, naming it, and
// nothing outside the folder is read or written through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "handheld/handheld_directory.h"
#include "handheld/palm_database.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

// Each of the three planted things meets each of the six uses, eighteen rounds in all. Every round
// has a fresh folder, so a file made by one use cannot change what the next one meets. The whole
// message is compared, which pins the operation, the path and the reason together.
TEST(HandheldSpecialFiles, ALinkFifoOrFolderInPlaceOfAFileIsRefusedAndNamed) {
    struct Planted {
        const char* what;
        const char* reason;
        // Only the link needs outside; the other two ignore it.
        std::function<void(const std::string& path, const std::string& outside)> make;
    };
    const std::vector<Planted> planted = {
        {"a link", "a symbolic link, not followed",
         [](const std::string& path, const std::string& outside) {
             fs::create_symlink(outside, path);
         }},
        {"a FIFO", "not a regular file (a FIFO)",
         [](const std::string& path, const std::string&) {
             // ASSERT_EQ leaves the lambda alone, not the test: after a failed mkfifo the use
             // below still runs, and its failure is reported too.
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         }},
        {"a folder", "not a regular file (a directory)",
         [](const std::string& path, const std::string&) { fs::create_directory(path); }},
    };
    struct Use {
        const char* name;       // the file of the handheld
        // Appending to the log is refused as "open", just as reading is; replacing card.ini or a
        // database is refused as "write".
        const char* operation;  // what the refusal says was done
        std::function<Status(const HandheldDirectory& dir)> use;
    };
    const std::vector<Use> uses = {
        {"HotSync.log", "open",
         [](const HandheldDirectory& dir) { return dir.append_log("entry", 19); }},
        {"HotSync.log", "open",
         [](const HandheldDirectory& dir) {
             std::uint64_t size = 0;
             return dir.log_size(size);
         }},
        {"HotSync.log", "open",
         [](const HandheldDirectory& dir) {
             std::string text;
             return dir.read_log(0, text);
         }},
        {"card.ini", "open",
         [](const HandheldDirectory& dir) {
             HandheldCard card;
             return dir.read_card(card);
         }},
        {"card.ini", "write",
         [](const HandheldDirectory& dir) { return dir.write_card(1 << 20, std::nullopt); }},
        {"MD-pat0-Vsk1.pdb", "write",
         [](const HandheldDirectory& dir) {
             PalmDatabase db;
             db.name = "MD-pat0-Vsk1";
             return write_palm_database(dir.database_path("MD-pat0-Vsk1"), db);
         }},
    };
    for (const Planted& thing : planted) {
        for (const Use& use : uses) {
            SCOPED_TRACE(testing::Message()
                         << use.name << " as " << thing.what << ", " << use.operation);
            TempDir dir;
            const std::string outside = dir.file("outside.txt");
            // The outside file holds a plausible card, so a read_card that followed the link would
            // find a RamSize and succeed instead of failing for some other reason.
            write_file(outside, "[Card]\nRamSize=1024\n");
            fs::create_directory(dir.file("handheld"));
            HandheldDirectory handheld(dir.file("handheld"));
            const std::string path = dir.file("handheld") + "/" + use.name;
            // The thing is planted after the HandheldDirectory is made, so the refusal has to come
            // from the call itself.
            thing.make(path, outside);
            // A blocking open of a FIFO with no other end would hang here rather than fail.
            EXPECT_EQ(use.use(handheld).message(),
                      std::string(use.operation) + " " + path + ": " + thing.reason);
            // This matters for the link: a write through it would have changed these bytes.
            EXPECT_EQ(read_file(outside), "[Card]\nRamSize=1024\n");
        }
    }
}

// A link named like a database is none of the handheld's.
TEST(HandheldSpecialFiles, ALinkIsNotListedAsADatabase) {
    TempDir dir;
    fs::create_directory(dir.file("handheld"));
    PalmDatabase db;
    db.name = "MD-pat0-Vsk1";
    // The database is a good one, written outside the handheld folder, so being reached by a link
    // is the one thing that can keep it off the list.
    ASSERT_TRUE(write_palm_database(dir.file("MD-pat0-Vsk1.pdb"), db));
    fs::create_symlink(dir.file("MD-pat0-Vsk1.pdb"), dir.file("handheld/MD-pat0-Vsk1.pdb"));
    std::vector<HandheldFile> files;
    // The link is passed over, not reported as an error. Success has to be asserted first, since
    // files starts out empty and would pass the next check after a failure too.
    ASSERT_TRUE(HandheldDirectory(dir.file("handheld")).list_files(files));
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace talvo
