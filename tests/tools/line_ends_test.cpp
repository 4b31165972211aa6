// Templates and chart descriptions saved by other editors: LF, CR LF or lone CR line ends and a
// UTF-8 byte-order mark read as the plain LF file does, through talvo compile and talvo chart.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::write_file;

const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";

ToolResult talvo(const std::vector<std::string>& args) {
    return run_tool(TALVO_CLI, args, testing_support::kNoConfigurationEnv);
}

// The text with every LF replaced by end, after an optional byte-order mark.
std::string saved_as(const std::string& text, const std::string& end, bool mark) {
    std::string out = mark ? "\xEF\xBB\xBF" : "";
    for (char c : text) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

struct Form {
    const char* name;
    const char* end;
    bool mark;
};
const Form kForms[] = {
    {"crlf", "\r\n", false}, {"cr", "\r", false}, {"bom-lf", "\n", true}, {"bom-cr", "\r", true}};

// The compiled template as JSON, without the file name.
std::string compiled(const std::string& path) {
    ToolResult result = talvo({"compile", path, "--json"});
    EXPECT_EQ(result.status, 0) << path << ": " << result.err;
    nlohmann::json out = nlohmann::json::parse(result.out, nullptr, false);
    if (out.is_object()) {
        out.erase("file");
    }
    return out.dump();
}

TEST(LineEnds, TemplatesCompileAsTheirLfForm) {
    TempDir dir;
    std::string text = read_file(kTemplate);
    ASSERT_EQ(text.find('\r'), std::string::npos);
    std::string expected = compiled(kTemplate);
    ASSERT_NE(expected.find("\"time_stamp\":931234567"), std::string::npos);
    for (const Form& form : kForms) {
        std::string path = dir.file(std::string(form.name) + ".txt");
        write_file(path, saved_as(text, form.end, form.mark));
        EXPECT_EQ(compiled(path), expected) << form.name;
    }
    // A scrambled template with a byte-order mark and CR LF line ends.
    std::string scrambled = dir.file("scrambled.txt");
    ToolResult made = talvo({"scramble", kTemplate, scrambled});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string windows = dir.file("scrambled-crlf.txt");
    write_file(windows, saved_as(read_file(scrambled), "\r\n", true));
    EXPECT_EQ(compiled(windows), expected);
}

TEST(LineEnds, ChartDescriptionsMakeTheSameRecord) {
    TempDir dir;
    const std::string chart =
        "// a patient\n"
        "NAME = DOE JOHN\nID1 = ID1\nID2 = ID2\nAGE = 42\nSEX = male\n"
        "CHIEF COMPLAINT = 12\nNOTE 0 = pain began at work\nFIELD 1 = 10:42\n";
    std::string lf_chart = dir.file("lf.chart");
    write_file(lf_chart, chart);
    std::string lf_record = dir.file("lf.pat");
    ToolResult made = talvo({"chart", kTemplate, lf_chart, "-o", lf_record});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const Form& form : kForms) {
        std::string path = dir.file(std::string(form.name) + ".chart");
        write_file(path, saved_as(chart, form.end, form.mark));
        std::string record = dir.file(std::string(form.name) + ".pat");
        ToolResult result = talvo({"chart", kTemplate, path, "-o", record});
        ASSERT_EQ(result.status, 0) << form.name << ": " << result.err;
        EXPECT_EQ(read_file(record), read_file(lf_record)) << form.name;
    }
}

}  // namespace
}  // namespace talvo
