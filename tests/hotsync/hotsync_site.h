// A site for HotSyncs run through the real talvo-hotsync: a desktop (its voskari.ini, record,
// printout, PDF and archive folders, trace) on a memory file system where there is one, and
// handhelds that hold the current compiled template, with what a test asks of them.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/exit_status.h"
#include "common/test_support.h"
#include "handheld/palm_database.h"

namespace talvo::testing_support {

namespace fs = std::filesystem;

// Gives a test a throwaway desktop and handheld and drives the command-line tools against them.
// The constructor lays out the folders, writes voskari.ini from the ini map and makes a first
// handheld; a test then adds charts, runs a sync and reads back files, trace and patient database.
// The steps hand results on through disk, so a change to the ini map counts only after
// write_ini(), and a chart must be added before the sync that is to find it.
inline const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
inline constexpr const char* kPatientDb = "MD-pat0-Vsk1";
inline constexpr std::uint8_t kDirty = 0x40;

inline std::string chart(const std::string& name, const std::string& id1, int chief_complaint,
                         const std::string& extra = "") {
    // The extra text goes in last, unchanged, so a caller ends each of its lines itself, as in
    // "TEMPLATE TIMESTAMP = 12345\n".
    return "NAME = " + name + "\nID1 = " + id1 + "\nID2 =\nAGE = 40\nSEX = male\n" +
           "CHIEF COMPLAINT = " + std::to_string(chief_complaint) + "\n" + extra;
}

// The files of a folder (not its hidden ones) -> their content.
inline std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> out;
    // A folder that does not exist gives the same empty map as an empty one, so a test that needs
    // the folder itself must check for it.
    if (!fs::is_directory(dir)) {
        return out;
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.' && entry.is_regular_file()) {
            out[name] = read_file(entry.path().string());
        }
    }
    return out;
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one character after each match, so overlapping matches count: "aa" in
    // "aaa" is found at 0 and at 1, which gives 2.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class HotSyncSite {
  public:
    HotSyncSite() {
        root = base.file("site");
        if (fs::is_directory("/dev/shm")) {
            memory = std::make_unique<TempDirIn>("/dev/shm");
            root = memory->path + "/site";
        }
        // The desktop paths end in a slash, so a file name is appended directly; root and the
        // handheld folders do not, and need "/" first.
        install = root + "/desktop/";
        records = install + "records/";
        printouts = install + "printouts/";
        pdfs = install + "pdf/";
        // Creating records/ also creates the install folder above it, which write_ini() needs to
        // exist.
        for (const std::string& dir : {records, printouts, pdfs, install + "archive/"}) {
            fs::create_directories(dir);
        }
        ini["CurrentAppDefFile"] = kTemplate;
        ini["PatientRecordDir"] = records;
        ini["PrintoutDir"] = printouts;
        ini["TemplateArchiveDir"] = install + "archive/";
        ini["TraceFileName"] = install + "trace.txt";
        ini["UploadModifiedRecords"] = "1";
        ini["PrintToFile"] = "1";
        write_ini();
        handheld = make_handheld("handheld");
    }

    // A directory made with mkdtemp under a given parent.
    struct TempDirIn {
        explicit TempDirIn(const std::string& parent) {
            // mkdtemp writes the final name over the X characters, so the pattern must be a
            // writable string and afterwards holds the real path.
            std::string pattern = parent + "/talvo-faults-XXXXXX";
            path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        }
        ~TempDirIn() {
            // The error_code overload reports failure without throwing; an exception leaving a
            // destructor would end the whole test program.
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        std::string path;
    };

    void write_ini() {
        std::string text = "[VOSKARI]\n";
        for (const auto& [key, value] : ini) {
            text += key + "=" + value + "\n";
        }
        write_file(install + "voskari.ini", text);
    }

    std::string make_handheld(const std::string& name) {
        std::string dir = root + "/" + name;
        // An ASSERT cannot be used in a function that returns a value, so a failed step is
        // recorded and the directory is returned all the same.
        EXPECT_EQ(run_tool(TALVO_HANDHELD_CLI, {"init", dir}).status, 0);
        ToolResult compiled = run_tool(TALVO_CLI, {"compile", kTemplate, "--pdb", dir},
                                       testing_support::kNoConfigurationEnv);
        EXPECT_EQ(compiled.status, 0) << compiled.err;
        return dir;
    }

    // A failed ASSERT leaves only this helper, not the test that called it. Each call reuses the
    // one chart.txt, which the tool has read by the time it returns.
    void chart_on(const std::string& dir, const std::string& text) {
        std::string path = root + "/chart.txt";
        write_file(path, text);
        ToolResult made = run_tool(TALVO_HANDHELD_CLI, {"chart", dir, kTemplate, path});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    ToolResult hotsync(const std::string& dir, std::vector<std::string> env = {}) {
        // The defaults go in front, so a caller's entry for the same variable, such as
        // TALVO_ANSWERS=no, comes later and wins.
        env.insert(env.begin(), {"TALVO_INSTALL_DIR=" + install, "TALVO_HANDHELD=",
                                 "TALVO_ANSWERS=", "TALVO_PRINT_TO_PDF=" + pdfs});
        return run_tool(TALVO_HOTSYNC, {"--handheld", dir}, env);
    }

    PalmDatabase patients(const std::string& dir) const {
        PalmDatabase db;
        // After a failed read the database is still returned, perhaps empty, so later counts may
        // mislead; the first reported failure is the one to look at.
        EXPECT_TRUE(succeeded(read_palm_database(dir + "/" + kPatientDb + ".pdb", db)));
        return db;
    }

    // Only the one bit is tested: attributes of 0xC0 count as marked, 0x80 do not.
    static int marked(const PalmDatabase& db) {
        return static_cast<int>(
            std::count_if(db.records.begin(), db.records.end(),
                          [](const PalmRecord& r) { return (r.attributes & kDirty) != 0; }));
    }

    // Whether every record of the database is saved, byte for byte, in some file.
    ::testing::AssertionResult all_saved(const PalmDatabase& db) const {
        // Two equal records can match the same file, and a database without records passes, so
        // tests also compare the number of files.
        std::map<std::string, std::string> saved = files_of(records);
        for (std::size_t i = 0; i < db.records.size(); ++i) {
            std::string bytes(db.records[i].data.begin(), db.records[i].data.end());
            bool found = std::any_of(saved.begin(), saved.end(),
                                     [&](const auto& file) { return file.second == bytes; });
            if (!found) {
                return ::testing::AssertionFailure() << "record " << i << " is not saved";
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::string trace() const { return read_file(install + "trace.txt"); }

    TempDir base;
    std::unique_ptr<TempDirIn> memory;
    std::string root;
    std::string install;
    std::string records;
    std::string printouts;
    std::string pdfs;
    std::string handheld;
    std::map<std::string, std::string> ini;
};

}  // namespace talvo::testing_support
