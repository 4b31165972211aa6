// Golden printouts of the sample template: each chart description under fixtures/charts is
// charted with talvo chart and printed with talvo print; the text must equal
// golden/<name>.txt byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::TempDir;
using testing_support::ToolResult;

const std::string kTemplate = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";

std::vector<fs::path> chart_descriptions() {
    std::vector<fs::path> charts;
    for (const auto& entry : fs::directory_iterator(fs::path(TALVO_FIXTURES_DIR) / "charts")) {
        if (entry.path().extension() == ".chart") {
            charts.push_back(entry.path());
        }
    }
    std::sort(charts.begin(), charts.end());
    return charts;
}

TEST(GoldenCharts, PrintExactlyAsTheGoldenFiles) {
    std::vector<fs::path> charts = chart_descriptions();
    ASSERT_GE(charts.size(), 6u);
    TempDir dir;
    for (const fs::path& chart : charts) {
        std::string name = chart.stem().string();
        SCOPED_TRACE(name);
        std::string record = dir.file(name + ".pat");
        std::string printout = dir.file(name + ".txt");
        // No configuration is read: the install directory does not exist.
        std::vector<std::string> env = {"TALVO_INSTALL_DIR=" + dir.file("nowhere") + "/"};
        ToolResult made =
            run_tool(TALVO_CLI, {"chart", kTemplate, chart.string(), "-o", record}, env);
        ASSERT_EQ(made.status, 0) << made.err;
        ToolResult printed =
            run_tool(TALVO_CLI, {"print", record, "--template", kTemplate, "--out", printout}, env);
        ASSERT_EQ(printed.status, 0) << printed.err;
        std::string golden = std::string(TALVO_GOLDEN_DIR) + "/" + name + ".txt";
        ASSERT_TRUE(fs::exists(golden)) << golden;
        EXPECT_EQ(read_file(printout), read_file(golden));
    }
}

}  // namespace
}  // namespace talvo
