// talvo chart: the patient-record file made from a chart description with the sample
// template, read back by talvo show, and the errors that name their line and write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "records/arecord.h"
#include "records/patient_record.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// Runs the built talvo tool on small chart descriptions and judges it by its exit status, its
// output text and the record file it leaves. A good chart is checked twice: through the JSON of
// talvo show, and by reading the record directly to test single bits and strings. Bad charts must
// give an exact message and leave an existing record file as it was. Field positions and the stamp
// 931234567 come from the sample template, so a change to that fixture changes the expected
// numbers.
const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";

// talvo reads no configuration for chart: the install directory does not exist.
ToolResult talvo(const std::vector<std::string>& args) {
    return run_tool(TALVO_CLI, args, testing_support::kNoConfigurationEnv);
}

TEST(TalvoChart, MakesARecordThatShowReadsBack) {
    TempDir dir;
    std::string chart = dir.file("doe.chart");
    // Values of one field are separated by bars, and a comma continues a list within one value:
    // FIELD 15 gets yes = 1, no = 0 and the body locations 3 and 17.
    write_file(chart,
               "// a patient\n"
               "NAME = DOE JOHN\nID1 = ID1\nID2 = ID2\nAGE = 42\nSEX = male\n"
               "CHIEF COMPLAINT = 12   // Neurological, Dizziness\n"
               "MRN = A-77\nNOTE 0 = pain began at work\nNOTE 3 SPACE\n"
               "FIELD 1 = 10:42\nFIELD 15 = 1 | 0 | 3, 17\n");
    std::string record = dir.file("DOE JOHN ID1 ID2.pat");
    ToolResult made = talvo({"chart", kTemplate, chart, "-o", record});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");

    auto rec = std::make_unique<Arecord>();
    read_patient_record_file(record.c_str(), *rec);
    // The byte count is computed from the record read back, so the message is checked against the
    // file itself and not against a fixed number.
    EXPECT_EQ(made.out, record + ": " + std::to_string(rec->total_size()) +
                            " bytes, template time stamp 931234567\n");

    ToolResult shown = talvo({"show", record, "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    nlohmann::json data = nlohmann::json::parse(shown.out);
    EXPECT_EQ(data["patient_name"], "DOE JOHN");
    EXPECT_EQ(data["age"], "42");
    EXPECT_EQ(data["age_unit"], "years");
    EXPECT_EQ(data["sex"], "male");
    EXPECT_EQ(data["chief_complaint_number"], 12);
    EXPECT_EQ(data["template_timestamp"], 931234567);
    EXPECT_EQ(data["record_format_version"], 2);
    EXPECT_EQ(data["layout_version"], 1);
    EXPECT_EQ(data["first_field_bit"], 141);
    EXPECT_EQ(data["first_field_string"], 136);
    EXPECT_EQ(data["medical_record_number"], "A-77");
    // Only notes present in the chart are listed, so index 1 holds note 3.
    ASSERT_EQ(data["notes"].size(), 2u);
    EXPECT_EQ(data["notes"][0]["text"], "pain began at work");
    EXPECT_EQ(data["notes"][1]["note"], 3);
    EXPECT_EQ(data["notes"][1]["space_requested"], true);

    // The field data: field 1 is the template's first string, field 15 a yes/no pair at bits
    // 8 and 9 with its body-location block from bit 10.
    EXPECT_EQ(rec->get_string(136), std::string("10:42"));
    // Field data begins at bit 141: yes is bit 149 and no is bit 150. The location block starts at
    // 151, which puts location 3 at bit 154 and location 17 at bit 168.
    EXPECT_EQ(rec->get_bit(141 + 8), 1);
    EXPECT_EQ(rec->get_bit(141 + 9), 0);
    EXPECT_EQ(rec->get_bit(141 + 10 + 3), 1);
    EXPECT_EQ(rec->get_bit(141 + 10 + 17), 1);
    // The smallest shape for the template's 1682 bits and 58 strings.
    EXPECT_EQ(rec->num_bits(), 1824);
    EXPECT_EQ(rec->num_strs(), 194);
}

TEST(TalvoChart, AnOldLayoutRecordHasNoMedicalRecordNumber) {
    TempDir dir;
    std::string chart = dir.file("old.chart");
    // The chart's own time stamp takes precedence over the template's, and the old layout starts
    // the field strings at 135 instead of 136.
    write_file(chart, "NAME = OLD\nLAYOUT = old\nTEMPLATE TIMESTAMP = 12345\nFIELD 1 = 09:15\n");
    std::string record = dir.file("old.pat");
    ASSERT_EQ(talvo({"chart", kTemplate, chart, "-o", record}).status, 0);
    nlohmann::json data = nlohmann::json::parse(talvo({"show", record, "--json"}).out);
    EXPECT_EQ(data["layout_version"], 0);
    EXPECT_EQ(data["first_field_string"], 135);
    EXPECT_EQ(data["template_timestamp"], 12345);
    // Also holds if show leaves the key out: operator[] on a non-const JSON object inserts a
    // missing key with a null value.
    EXPECT_EQ(data["medical_record_number"], nullptr);
}

TEST(TalvoChart, ErrorsNameTheLineAndLeaveTheRecordFileAlone) {
    TempDir dir;
    struct Case {
        std::string chart;      // the description's text
        std::string template_;  // the template's text; empty: the sample template
        std::string expected;   // standard error, with CHART and TEMPLATE for the paths
    };
    const std::vector<Case> cases = {
        {"NAME = A\n\nFIELD 100 = 1\n", "",
         "CHART:3: FIELD 100: the template has no such field (its fields are 1 to 99)\n"},
        {"FIELD 21 = 1 | 0 | 1\n", "",
         "CHART:1: FIELD 21: 3 values given, but the field holds 2 (bit | bit)\n"},
        {"FIELD 15 = 1 | 0 | 3, 150\n", "",
         "CHART:1: FIELD 15 value 3: a body location is a number from 0 to 141, not \"150\"\n"},
        {"SEX = M\n", "", "CHART:1: SEX takes male or female, not \"M\"\n"},
        {"NAME = A\n",
         "BEGIN CCCAT = Head\nBEGIN CC = Headache\nEND CCDEFS\nBEGIN FIELD\nFIELD TYPE = yesno\n",
         "TEMPLATE:4: BEGIN FIELD outside subsection\n"},
    };
    std::string record = dir.file("r.pat");
    for (const Case& c : cases) {
        std::string chart = dir.file("c.chart");
        write_file(chart, c.chart);
        std::string template_path = kTemplate;
        if (!c.template_.empty()) {
            template_path = dir.file("t.txt");
            write_file(template_path, c.template_);
        }
        // Written anew for each case, so finding the same text afterwards shows that the failed
        // run neither truncated nor replaced the file.
        write_file(record, "earlier");
        ToolResult result = talvo({"chart", template_path, chart, "-o", record});
        EXPECT_EQ(result.status, 1) << c.chart;
        std::string expected = c.expected;
        // Temporary paths differ from run to run, so the real path is put in here. Only the name
        // before the colon is replaced: CHART:3: becomes the chart's path followed by :3:. A name
        // that the message does not contain is skipped.
        for (auto [name, path] : {std::pair{std::string("CHART"), chart},
                                  std::pair{std::string("TEMPLATE"), template_path}}) {
            std::size_t at = expected.find(name + ":");
            if (at != std::string::npos) {
                expected.replace(at, name.size(), path);
            }
        }
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(record), "earlier");
    }
    // The loop's file has to go first, or the final check could not show that the run created
    // none.
    std::filesystem::remove(record);
    ToolResult missing = talvo({"chart", kTemplate, dir.file("none.chart"), "-o", record});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, dir.file("none.chart") +
                               ": cannot open the chart description: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST(TalvoChart, UsageErrorsAndHelp) {
    // In order: no -o, no chart, -o without its value, and an option that chart does not take.
    const std::vector<std::vector<std::string>> usage = {
        {"chart", kTemplate, "x.chart"},
        {"chart", kTemplate, "-o", "x.pat"},
        {"chart", kTemplate, "x.chart", "-o"},
        {"chart", kTemplate, "x.chart", "-o", "x.pat", "--json"},
    };
    for (const auto& args : usage) {
        ToolResult result = talvo(args);
        // Status 2 marks a wrong command line, while status 1 above marks a bad or missing input
        // file.
        EXPECT_EQ(result.status, 2) << args.size();
        EXPECT_NE(result.err.find("usage: talvo chart TEMPLATE CHART -o RECORD.pat"),
                  std::string::npos)
            << result.err;
    }
    ToolResult help = talvo({"chart", "--help"});
    EXPECT_EQ(help.status, 0);
    // Requested help goes to standard output, unlike the usage text after an error, which goes to
    // standard error.
    EXPECT_NE(help.out.find("FIELD n = v | v | ..."), std::string::npos) << help.out;
}

}  // namespace
}  // namespace talvo
