// talvo show: the patient data of a patient-record file, as text and as JSON, and the
// refusal of files that do not hold one whole, valid record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/patient_record_maker.h"
#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::image_bytes;
using testing_support::make_patient_record;
using testing_support::PatientSample;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

// Runs talvo show in UTC, with an install directory that does not exist: show reads no
// configuration.
ToolResult show(const std::vector<std::string>& args) {
    // The subcommand comes first and the caller's arguments keep their order, so tests can place
    // --json before or after the path.
    std::vector<std::string> full = {"show"};
    full.insert(full.end(), args.begin(), args.end());
    return run_tool(TALVO_CLI, full, testing_support::kNoConfigurationEnv);
}

// Turns a sample into a record file in dir and returns its path, ready to be passed to show. The
// directory belongs to the caller and must outlive the use of the path.
std::string write_sample(const TempDir& dir, const PatientSample& sample, const char* name) {
    auto rec = std::make_unique<Arecord>();
    make_patient_record(sample, *rec);
    std::string path = dir.file(name);
    write_file(path, image_bytes(*rec));
    return path;
}

// Covers the three kinds of note: 0 has text only, 2 has text and requested space, 3 has requested
// space only. The union of {0, 2} and {2, 3} gives the count of 3 that the text output reports.
// The quotes and the backslash in note 2 exercise escaping.
PatientSample full_sample() {
    PatientSample sample;
    sample.notes = {{0, "pain began at work"}, {2, "see \"x\"\\y"}};
    sample.note_space = {2, 3};
    return sample;
}

TEST(TalvoShow, PrintsThePatientData) {
    TempDir dir;
    std::string path = write_sample(dir, full_sample(), "DOE JOHN ID1 ID2.pat");
    ToolResult result = show({path});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The whole text is compared, so a change of label, spacing or order fails here. The clock
    // time holds only because show runs in UTC. In note 2 the backslash comes out doubled while
    // the inner quotes stay as they are.
    EXPECT_EQ(result.out,
              "Patient name:          DOE JOHN\n"
              "Identification 1:      ID1\n"
              "Identification 2:      ID2\n"
              "Age:                   42 years\n"
              "Sex:                   male\n"
              "Chief complaint:       4\n"
              "Template time stamp:   931234567 (Tue Jul 06 04:16:07 1999)\n"
              "Format version:        2\n"
              "Layout version:        1 (current)\n"
              "Field data begins at:  bit 160, string 140 (third layout value 7)\n"
              "Medical record number: A-77\n"
              "Notes:                 3\n"
              "  note 0: \"pain began at work\"\n"
              "  note 2: \"see \"x\"\\\\y\", space requested\n"
              "  note 3: space requested\n");
}

TEST(TalvoShow, OlderLayoutAndUnusualBytes) {
    TempDir dir;
    PatientSample sample;
    sample.layout_version = 0;
    // The hex escape \xDC ends where it should only because L is not a hex digit; a letter from A
    // to F there would be taken into the escape. The output must show both unusual bytes as
    // escapes.
    sample.name = "M\xDCLLER\x01";
    sample.male = false;
    // Both unit flags are set on purpose: the expected age in months shows that months wins over
    // days.
    sample.months = true;
    sample.days = true;
    sample.chief_complaint = 0;
    // 0x80000000 is 2147483648, one more than a signed 32-bit number can hold. It must be printed
    // as a positive number and marked as having no local time.
    sample.timestamp = 0x80000000u;
    std::string path = write_sample(dir, sample, "old.pat");
    ToolResult result = show({path});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Patient name:          M\\xDCLLER\\x01\n"), std::string::npos);
    EXPECT_NE(result.out.find("Age:                   42 months\n"), std::string::npos);
    EXPECT_NE(result.out.find("Sex:                   female\n"), std::string::npos);
    EXPECT_NE(result.out.find("Chief complaint:       0 (none assigned)\n"), std::string::npos);
    EXPECT_NE(result.out.find("Template time stamp:   2147483648 (no local time)\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("Layout version:        0 (older layout)\n"), std::string::npos);
    // The older layout starts its field data elsewhere: bit 141 and string 135, against bit 160
    // and string 140 in the current one.
    EXPECT_NE(
        result.out.find("Field data begins at:  bit 141, string 135 (third layout value 6)\n"),
        std::string::npos);
    EXPECT_NE(result.out.find("Medical record number: (none in the older layout)\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("Notes:                 (none)\n"), std::string::npos);
}

TEST(TalvoShow, JsonHoldsEveryItemAndEscapesHighBytes) {
    TempDir dir;
    PatientSample sample = full_sample();
    sample.id1 = "caf\xE9";
    std::string path = write_sample(dir, sample, "x.pat");
    ToolResult result = show({path, "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"caf\\u00e9\""), std::string::npos) << result.out;
    // The loop variable is unsigned because a plain char may be signed: a high byte would then be
    // negative and pass the comparison with 128.
    for (unsigned char c : result.out) {
        EXPECT_LT(c, 128) << "output is ASCII";
    }
    nlohmann::json json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["patient_name"], "DOE JOHN");
    EXPECT_EQ(json["id_text_1"], "caf\xC3\xA9");  // U+00E9, the byte's value
    EXPECT_EQ(json["id_text_2"], "ID2");
    // The age is a JSON string, unlike the chief complaint number below.
    EXPECT_EQ(json["age"], "42");
    EXPECT_EQ(json["age_unit"], "years");
    EXPECT_EQ(json["sex"], "male");
    EXPECT_EQ(json["chief_complaint_number"], 4);
    EXPECT_EQ(json["template_timestamp"], 931234567u);
    EXPECT_EQ(json["template_time"], "Tue Jul 06 04:16:07 1999");
    EXPECT_EQ(json["record_format_version"], 2);
    EXPECT_EQ(json["layout_version"], 1);
    EXPECT_EQ(json["first_field_bit"], 160);
    EXPECT_EQ(json["first_field_string"], 140);
    EXPECT_EQ(json["third_layout_value"], 7);
    EXPECT_EQ(json["medical_record_number"], "A-77");
    // Both sides are parsed values, so key order and spacing do not matter. A note with only
    // requested space keeps its entry, with an empty text.
    nlohmann::json notes = nlohmann::json::parse(R"([
        {"note": 0, "text": "pain began at work", "space_requested": false},
        {"note": 2, "text": "see \"x\"\\y", "space_requested": true},
        {"note": 3, "text": "", "space_requested": true}])");
    EXPECT_EQ(json["notes"], notes);
}

TEST(TalvoShow, JsonOfTheOlderLayoutHasNoMedicalRecordNumber) {
    TempDir dir;
    PatientSample sample;
    sample.layout_version = 0;
    // The largest 32-bit value, 4294967295, has to stay unsigned in the JSON; read as signed it
    // would be -1.
    sample.timestamp = 0xFFFFFFFFu;
    std::string path = write_sample(dir, sample, "old.pat");
    ToolResult result = show({"--json", path});
    ASSERT_EQ(result.status, 0) << result.err;
    nlohmann::json json = nlohmann::json::parse(result.out);
    EXPECT_TRUE(json["medical_record_number"].is_null());
    EXPECT_EQ(json["first_field_bit"], 141);
    EXPECT_EQ(json["first_field_string"], 135);
    EXPECT_EQ(json["template_timestamp"], 4294967295u);
    EXPECT_TRUE(json["template_time"].is_null());
    // No notes means an empty array, not null, so a reader can loop over it without a special
    // case.
    EXPECT_EQ(json["notes"], nlohmann::json::array());
}

TEST(TalvoShow, ARecordTooSmallForAFixedSlotShowsItAbsent) {
    TempDir dir;
    auto rec = std::make_unique<Arecord>();
    // The record is laid out by hand because make_patient_record would supply the slots that this
    // test needs to be absent.
    rec->partition(4, 32, 4, 64, 0);
    rec->set_layout_version(1);
    rec->set_string(0, "SMALL");
    rec->compact();
    std::string path = dir.file("small.pat");
    write_file(path, image_bytes(*rec));
    ToolResult result = show({path});
    // Absent slots do not make a record invalid: the run succeeds and marks them in the text, or
    // gives null in the JSON. The layout version is 1, so the medical record number is reported as
    // not in the record, not as missing from an older layout.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Patient name:          SMALL\n"), std::string::npos);
    EXPECT_NE(result.out.find("Format version:        (not in record)\n"), std::string::npos);
    EXPECT_NE(result.out.find("Field data begins at:  (not in record)\n"), std::string::npos);
    EXPECT_NE(result.out.find("Medical record number: (not in record)\n"), std::string::npos);
    nlohmann::json json = nlohmann::json::parse(show({path, "--json"}).out);
    EXPECT_TRUE(json["record_format_version"].is_null());
    EXPECT_TRUE(json["first_field_bit"].is_null());
}

TEST(TalvoShow, InvalidFilesAreRefusedWithExitStatus1) {
    TempDir dir;
    auto rec = std::make_unique<Arecord>();
    make_patient_record(PatientSample{}, *rec);
    const std::string image = image_bytes(*rec);
    std::string broken = image;
    // The length stays the same, so the size checks pass and the refusal has to come from the
    // partition offsets.
    broken[29] = static_cast<char>(broken[29] + 2);
    struct Case {
        const char* file;
        std::string content;
        const char* reason;
    };
    // The 20000 extra bytes exceed the limit of 15142 whatever the size of the image, while the 8
    // bytes of the trailing case break only the size given in the header. The two therefore get
    // different reasons.
    const Case cases[] = {
        {"truncated.pat", image.substr(0, image.size() - 10),
         "(shorter than the size its header gives)"},
        {"trailing.pat", image + "trailing", "(longer than the size its header gives)"},
        {"huge.pat", image + std::string(20000, 'x'), "(longer than 15142 bytes)"},
        {"broken.pat", broken, "(partition offsets are not chained)"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.file);
        write_file(path, c.content);
        ToolResult result = show({path});
        EXPECT_EQ(result.status, 1) << c.file;
        EXPECT_EQ(result.out, "") << c.file;
        // Comparing the whole of standard error also rules out any second message.
        EXPECT_EQ(result.err,
                  "talvo: Not a valid patient record file: " + path + " " + c.reason + "\n");
    }
    ToolResult missing = show({dir.file("gone.pat")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "talvo: Failure opening file: " + dir.file("gone.pat") + "\n");
    // A FIFO at the name is refused at once, not waited on for a writer.
    const std::string fifo = dir.file("fifo.pat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A tool that waited here would be ended by run_tool at its time limit and return -1 instead
    // of 1.
    ToolResult waiting = show({fifo});
    EXPECT_EQ(waiting.status, 1);
    EXPECT_EQ(waiting.err, "talvo: Failure opening file: " + fifo + "\n");
}

TEST(TalvoShow, UsageErrors) {
    // These records do not exist, yet the status is 2 and not 1: the arguments are judged before a
    // file is opened.
    EXPECT_EQ(show({}).status, 2);
    EXPECT_EQ(show({"a.pat", "b.pat"}).status, 2);
    ToolResult unknown = show({"--xml", "a.pat"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown option --xml"), std::string::npos);
    ToolResult help = show({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: talvo show RECORD.pat [--json]"), std::string::npos);
}

}  // namespace
}  // namespace talvo
