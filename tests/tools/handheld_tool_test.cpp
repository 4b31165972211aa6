// talvo-handheld, run as a process: init writes card.ini and keeps the databases, chart adds
// marked records to the patient database and never replaces one it cannot read, list shows
// databases and records (Windows-1252 texts as UTF-8), and the usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/patient_record_maker.h"
#include "common/test_support.h"
#include "handheld/palm_database.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::succeeded;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;
namespace fs = std::filesystem;

// The expectations below depend on this template: its time stamp 931234567 and the 24 records of
// its compiled MD-cc0-Vsk1.
const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";

ToolResult handheld(const std::vector<std::string>& args) {
    return run_tool(TALVO_HANDHELD_CLI, args, testing_support::kNoConfigurationEnv);
}

// Each init writes card.ini anew from its own options and defaults but leaves the database files
// as they are. A refused init must not touch card.ini at all.
TEST(HandheldTool, InitWritesTheCardAndKeepsTheDatabases) {
    TempDir dir;
    std::string hh = dir.file("a/hh");
    ToolResult made = handheld({"init", hh, "--ram", "8388608", "--free", "153600"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, hh + ": RAM 8388608 bytes, free RAM 153600 bytes\n");
    EXPECT_EQ(read_file(hh + "/card.ini"), "[Card]\nRamSize=8388608\nFreeRam=153600\n");

    // These bytes are no Palm database, which init does not mind: it counts the size of the file.
    // With the default RAM of 16777216 bytes, 1000 taken off leaves the 16776216 expected below.
    write_file(hh + "/MD-pat0-Vsk1.pdb", std::string(1000, 'x'));
    made = handheld({"init", hh});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, hh + ": RAM 16777216 bytes, free RAM 16776216 bytes (what the databases "
                             "leave)\n");
    // The sizes of the first init are gone: the RAM is back at its default, and there is no
    // FreeRam line because --free was not given.
    EXPECT_EQ(read_file(hh + "/card.ini"), "[Card]\nRamSize=16777216\n");
    EXPECT_EQ(read_file(hh + "/MD-pat0-Vsk1.pdb"), std::string(1000, 'x'));

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // 4294967296 is 2 to the 32nd, the first size that no longer fits in 32 bits. The free RAM of
    // 101 is one more than the RAM of 100 named beside it.
    const std::vector<Case> cases = {
        {{"init"}, "expected one DIR"},
        {{"init", hh, "--ram", "4294967296"},
         "--ram takes a number of bytes below 4 GiB: 4294967296"},
        {{"init", hh, "--free", "-1"}, "--free takes a number of bytes below 4 GiB: -1"},
        {{"init", hh, "--ram", "100", "--free", "101"}, "--free exceeds the RAM size"},
        {{"init", hh, "--size", "1"}, "unknown option --size"},
    };
    for (const Case& c : cases) {
        ToolResult result = handheld(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.err,
                  "talvo-handheld init: " + c.message +
                      "\nusage: talvo-handheld init DIR [--ram BYTES] [--free BYTES] [--user NAME]\n");
    }
    EXPECT_EQ(read_file(hh + "/card.ini"), "[Card]\nRamSize=16777216\n");
}

// Charts two patients through the tool, then checks the file in two ways: read directly with
// read_palm_database, and as the list command shows it in JSON and in plain text.
TEST(HandheldTool, ChartAddsMarkedRecordsAndListShowsThem) {
    TempDir dir;
    std::string hh = dir.file("hh");
    ASSERT_EQ(handheld({"init", hh}).status, 0);
    // A name in Windows-1252: "JOSÉ ÑUÑEZ" with the euro sign.
    std::string chart = dir.file("a.chart");
    // The E after \xD1 is written as \x45 because a hex escape in C++ takes in as many hex digits
    // as follow; \xD1E would be read as one number too large for a char.
    write_file(chart, "NAME = JOS\xC9 \xD1U\xD1\x45Z \x80\nID1 = 1\nID2 = 2\n");
    ToolResult made = handheld({"chart", hh, kTemplate, chart});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string path = hh + "/MD-pat0-Vsk1.pdb";
    // rfind with position 0 can match only at the start, so this checks a prefix without searching
    // the rest of the text.
    EXPECT_EQ(made.out.rfind(path + ": record 0 (unique id 1), ", 0), 0u) << made.out;
    ASSERT_EQ(handheld({"chart", hh, kTemplate,
                        std::string(TALVO_FIXTURES_DIR) + "/charts/er_sparse_male_days.chart"})
                  .status,
              0);

    PalmDatabase db;
    ASSERT_TRUE(succeeded(read_palm_database(path, db)));
    EXPECT_EQ(four_char_text(db.creator), "Vsk1");
    EXPECT_EQ(four_char_text(db.type), "Pat0");
    ASSERT_EQ(db.records.size(), 2u);
    // Compared for equality and not by testing the bit: the record must be marked dirty and carry
    // no other attribute.
    EXPECT_EQ(db.records[0].attributes, kPdbRecDirty);
    EXPECT_EQ(db.records[1].attributes, kPdbRecDirty);
    EXPECT_EQ(db.records[1].unique_id, 2u);
    // One step for each of the two records charted.
    EXPECT_EQ(db.modification_number, 2u);

    ToolResult listed = handheld({"list", hh, "MD-pat0-Vsk1", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    nlohmann::json records = nlohmann::json::parse(listed.out)["records"];
    ASSERT_EQ(records.size(), 2u);
    // The record's bytes are converted from Windows-1252 for the listing: 0xC9 becomes U+00C9, and
    // 0x80 becomes the euro sign, U+20AC.
    EXPECT_EQ(records[0]["patient_name"], "JOS\u00C9 \u00D1U\u00D1EZ \u20AC");
    EXPECT_EQ(records[0]["template_timestamp"], 931234567);
    EXPECT_EQ(records[0]["attributes"], nlohmann::json::array({"dirty"}));
    EXPECT_EQ(records[1]["unique_id"], 2);
    EXPECT_EQ(records[1]["bytes"], db.records[1].data.size());

    // The database may be named with or without its .pdb ending; the JSON listing above left it
    // off.
    listed = handheld({"list", hh, "MD-pat0-Vsk1.pdb"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("MD-pat0-Vsk1 (creator Vsk1, type Pat0): 2 records\n"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("    0  dirty                         0  0x000001"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(
        listed.out.find("JOS\xC3\x89 \xC3\x91U\xC3\x91\x45Z \xE2\x82\xAC, template time stamp "
                        "931234567\n"),
        std::string::npos)
        << listed.out;
}

// The folder comes from talvo compile and not from init, so it has no card.ini; list works without
// one. One unreadable file among the databases makes the exit status 1 but does not keep the
// others from being listed.
TEST(HandheldTool, ListShowsTheDatabasesAndTheTemplateHeader) {
    TempDir dir;
    std::string hh = dir.file("hh");
    ASSERT_EQ(run_tool(TALVO_CLI, {"compile", kTemplate, "--pdb", hh}).status, 0);
    write_file(hh + "/broken.pdb", "short");
    ToolResult listed = handheld({"list", hh, "--json"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err, "talvo-handheld: read " + hh +
                              "/broken.pdb: not a Palm database: the header is short (5 bytes, 78 "
                              "needed)\n");
    nlohmann::json out = nlohmann::json::parse(listed.out);
    // The three databases that compile wrote. The broken file is reported on stderr and has no
    // entry here. The checks by index rely on the list being sorted by name, app0 before cc0.
    ASSERT_EQ(out["databases"].size(), 3u);
    EXPECT_EQ(out["databases"][0]["name"], "MD-app0-Vsk1");
    EXPECT_EQ(out["databases"][1]["name"], "MD-cc0-Vsk1");
    EXPECT_EQ(out["databases"][1]["type"], "Ccd0");
    EXPECT_EQ(out["databases"][1]["creator"], "Vsk1");
    EXPECT_EQ(out["databases"][1]["records"], 24);
    // For a database this is the size of its file on disk, headers included, whereas the bytes of
    // a record are those of its data alone.
    EXPECT_EQ(out["databases"][1]["bytes"], fs::file_size(hh + "/MD-cc0-Vsk1.pdb"));

    // Only the named database is read, so the broken file beside it does not turn this into a
    // failure.
    listed = handheld({"list", hh, "MD-cc0-Vsk1", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    nlohmann::json cc = nlohmann::json::parse(listed.out);
    EXPECT_EQ(cc["records"][0]["template_timestamp"], 931234567);
    EXPECT_EQ(cc["records"][0]["layout_version"], 2);
    // The template's header is in the first record; the ones after it must not be shown as if they
    // had one.
    EXPECT_FALSE(cc["records"][1].contains("layout_version"));

    listed = handheld({"list", hh});
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.out.find("MD-cc0-Vsk1                      Vsk1    Ccd0       24"),
              std::string::npos)
        << listed.out;
}

// First the failures of chart that must leave the patients' database as it was, absent or
// unreadable, then a table of errors with their exit status: 2 for a wrong command line, 1 for a
// folder or database that is not there.
TEST(HandheldTool, FailuresChangeNothing) {
    TempDir dir;
    std::string hh = dir.file("hh");
    ASSERT_EQ(handheld({"init", hh}).status, 0);
    std::string patients = hh + "/MD-pat0-Vsk1.pdb";
    std::string chart = dir.file("a.chart");
    // The error is in the second line, which the message must name as chart:2.
    write_file(chart, "NAME = A\nFIELD 100 = 1\n");

    // An error in the description: nothing is made.
    ToolResult result = handheld({"chart", hh, kTemplate, chart});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind(chart + ":2: FIELD 100: ", 0), 0u) << result.err;
    EXPECT_FALSE(fs::exists(patients));

    // A patient database that cannot be read is never replaced.
    write_file(chart, "NAME = A\n");
    // 43 bytes, less than the 78 of a Palm database header, so the file cannot be read. Starting a
    // new database in its place would lose whatever it holds.
    write_file(patients, "not a database, but maybe someone's records");
    result = handheld({"chart", hh, kTemplate, chart});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "talvo-handheld: read " + patients +
                              ": not a Palm database: the header is short (43 bytes, 78 needed)\n");
    EXPECT_EQ(read_file(patients), "not a database, but maybe someone's records");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    };
    // A name with a slash is refused as a usage error before it is looked up, so list stays within
    // the folder; a proper name without a file is a plain failure.
    const std::vector<Case> cases = {
        {{"chart", dir.file("none"), kTemplate, chart},
         1,
         "talvo-handheld: " + dir.file("none") + ": not a handheld directory (make one with init)"},
        {{"chart", hh, kTemplate}, 2, "talvo-handheld chart: expected DIR, TEMPLATE and CHART"},
        {{"list", hh, "missing"}, 1, "talvo-handheld: " + hh + "/missing.pdb: no such database"},
        {{"list", hh, "a/b"}, 2, "talvo-handheld list: not a database name: a/b"},
        {{"list"}, 2, "talvo-handheld list: expected DIR and at most one DATABASE"},
        {{"list", dir.file("none")},
         1,
         "talvo-handheld: " + dir.file("none") + ": not a handheld directory"},
        {{"sync", hh}, 2, "talvo-handheld: unknown command 'sync'"},
        {{}, 2, "usage: talvo-handheld COMMAND [ARGS]"},
    };
    for (const Case& c : cases) {
        result = handheld(c.args);
        EXPECT_EQ(result.status, c.status) << c.err_start;
        EXPECT_EQ(result.err.rfind(c.err_start, 0), 0u) << result.err;
    }
    // Help that was asked for goes to stdout with status 0, while the usage text for an empty
    // command line went to stderr with status 2.
    for (const char* command : {"init", "chart", "list"}) {
        result = handheld({command, "--help"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind(std::string("usage: talvo-handheld ") + command, 0), 0u);
    }
    EXPECT_EQ(handheld({"--help"}).status, 0);
    EXPECT_EQ(handheld({"--version"}).out, "talvo-handheld 1.0\n");
}

// A record's bytes never reach the terminal as commands: the listing writes its control bytes
// as \xHH (as the trace does); the JSON keeps the text, escaped by JSON's own rules.
TEST(HandheldTool, ListEscapesTheControlBytesOfARecord) {
    TempDir dir;
    std::string hh = dir.file("hh");
    std::string chart = dir.file("plain.chart");
    write_file(chart, "NAME = PLAIN\n");
    ASSERT_EQ(handheld({"init", hh}).status, 0);
    ASSERT_EQ(handheld({"chart", hh, kTemplate, chart}).status, 0);
    std::string path = hh + "/MD-pat0-Vsk1.pdb";
    PalmDatabase db;
    ASSERT_TRUE(succeeded(read_palm_database(path, db)));
    testing_support::PatientSample sample;
    // Holds an escape sequence, a bell, a line break and a delete. The line break matters as much
    // as the others: written as it is, it would let a name begin a line of its own in the listing.
    sample.name = "EVIL\x1b[2J\x07\nROOT\x7f";
    auto rec = std::make_unique<Arecord>();
    testing_support::make_patient_record(sample, *rec);
    std::string bytes = testing_support::image_bytes(*rec);
    // Only the data is exchanged. The record made by the tool keeps its attributes and unique id,
    // so the database stays well formed and list accepts it.
    db.records[0].data.assign(bytes.begin(), bytes.end());
    ASSERT_TRUE(succeeded(write_palm_database(path, db)));

    ToolResult listed = handheld({"list", hh, "MD-pat0-Vsk1"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("EVIL\\x1B[2J\\x07\\x0AROOT\\x7F, template time stamp"),
              std::string::npos)
        << listed.out;
    // The line break is not in this loop because the listing has line breaks of its own; the \x0A
    // expected above covers it.
    for (char control : {'\x1b', '\x07', '\x7f'}) {
        EXPECT_EQ(listed.out.find(control), std::string::npos) << static_cast<int>(control);
    }
    ToolResult as_json = handheld({"list", hh, "MD-pat0-Vsk1", "--json"});
    ASSERT_EQ(as_json.status, 0) << as_json.err;
    // Parsing undoes JSON's escapes, so the name must come back with its control characters
    // unchanged.
    EXPECT_EQ(nlohmann::json::parse(as_json.out)["records"][0]["patient_name"], sample.name);
}

}  // namespace
}  // namespace talvo
