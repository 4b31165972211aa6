// JSON output holds template and record texts, which are Windows-1252 bytes, as UTF-8.
#include <gtest/gtest.h>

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

TEST(JsonText, TemplateTextsAndFileNameBecomeUtf8) {
    TempDir dir;
    // In a C++ literal \x takes every hex digit that follows, so each escape here is followed by a
    // character that is not one, such as the dot after \xe9 or the v after \xef.
    std::string path = dir.file("Caf\xe9.txt");
    write_file(path,
               "VKTIMESTAMP = 931234567\nBEGIN CCCAT = Caf\xe9\nBEGIN CC = \x80 5 na\xefve\n"
               "END CCDEFS\n");
    ToolResult result = run_tool(TALVO_CLI, {"compile", path, "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    // JSON must be valid UTF-8 and parse throws otherwise, so a lone 0xE9 byte passed through
    // unchanged would already fail the test here.
    nlohmann::json out = nlohmann::json::parse(result.out);
    EXPECT_EQ(out["categories"][0]["label"], "Caf\xc3\xa9");
    // Byte 0x80 tells Windows-1252 from Latin-1: it is the euro sign, U+20AC, written E2 82 AC,
    // where a Latin-1 conversion would give C2 80.
    EXPECT_EQ(out["categories"][0]["chief_complaints"][0]["label"], "\xe2\x82\xac 5 na\xc3\xafve");
    // Only the end of the path is looked for, as the directory before it changes from run to run.
    EXPECT_NE(out["file"].get<std::string>().find("Caf\xc3\xa9.txt"), std::string::npos);
}

TEST(JsonText, RecordTextsBecomeUtf8) {
    TempDir dir;
    PatientSample sample;
    sample.name = "M\xdcLLER J\x80";
    sample.id1 = "Caf\xe9";
    auto rec = std::make_unique<Arecord>();
    make_patient_record(sample, *rec);
    write_file(dir.file("p.pat"), image_bytes(*rec));
    ToolResult result = run_tool(TALVO_CLI, {"show", dir.file("p.pat"), "--json"},
                                 testing_support::kNoConfigurationEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    nlohmann::json out = nlohmann::json::parse(result.out);
    EXPECT_EQ(out["patient_name"], "M\xc3\x9cLLER J\xe2\x82\xac");
    EXPECT_EQ(out["id_text_1"], "Caf\xc3\xa9");
}

}  // namespace
}  // namespace talvo
