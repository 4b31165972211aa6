/*
 * Makes the charts that the print tests use and compares a printed PDF with its text printout by
 * running pdfinfo, pdftotext and pdffonts. The check takes the number of pages first, then reads
 * page by page, removes each page's header and joins the remaining words for a single comparison
 * at the end. Comparing words and not lines lets the pages break lines elsewhere than the printout
 * does. Programs are looked up on PATH, so a test should ask missing_pdf_tools first and skip when
 * it names one. Failures are recorded through gtest while the helpers still return a value.
 */
#include "pdf_readback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/test_support.h"

namespace talvo::testing_support {
namespace {

std::string run_or_fail(const std::string& program, const std::vector<std::string>& args) {
    ToolResult result = run_tool(find_program(program), args);
    EXPECT_EQ(result.status, 0) << program << ": " << result.err;
    return result.out;
}

// An empty line does not count, and neither does a line with anything besides dashes, even a
// blank, so a text line that merely contains a dash is kept.
bool is_dash_line(const std::string& line) {
    return !line.empty() && line.find_first_not_of('-') == std::string::npos;
}

}  // namespace

// The name and ids must agree with kChartTitle, which is looked for on every page. The CUPS
// failure test replaces the text "CHIEF COMPLAINT = 1" in this description, so that wording has to
// stay.
std::string example_chart_description() {
    return "NAME = DOE JOHN\nID1 = ID1\nID2 = ID2\nAGE = 42\nSEX = male\nCHIEF COMPLAINT = 1\n"
           "MRN = A-77\nFIELD 2 = 2 days ago\nFIELD 3 = left knee\nFIELD 4 = 0 | 1\n";
}

std::string example_template() {
    return std::string(TALVO_FIXTURES_DIR) + "/printout/chart_example.txt";
}

std::string sample_template() {
    return std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
}

std::string multi_page_chart_description() {
    std::stringstream lines(
        read_file(std::string(TALVO_FIXTURES_DIR) + "/charts/er_history_male_years.chart"));
    std::string chart = "NAME = DOE JOHN\nID1 = ID1\nID2 = ID2\n";
    std::string line;
    while (std::getline(lines, line)) {
        // Lines that begin with one of these keys are dropped, because the identity was already
        // written above with the values that kChartTitle names.
        if (line.rfind("NAME", 0) != 0 && line.rfind("ID1", 0) != 0 && line.rfind("ID2", 0) != 0) {
            chart += line + "\n";
        }
    }
    for (int k = 1; k <= 28; ++k) {
        chart += "NOTE " + std::to_string(k) + " = note number " + std::to_string(k) +
                 " of the chart, long enough to wrap on a printed line of the page\n";
        chart += "NOTE " + std::to_string(k) + " SPACE\n";
    }
    return chart;
}

std::string make_record(const std::string& dir, const std::string& templ,
                        const std::string& description, const std::string& name) {
    // The description and the record share the name, so two charts made in one directory need
    // different names or the second overwrites the first.
    std::string chart_file = dir + "/" + name + ".chart";
    write_file(chart_file, description);
    std::string record = dir + "/" + name + ".pat";
    ToolResult made = run_tool(TALVO_CLI, {"chart", templ, chart_file, "-o", record});
    EXPECT_EQ(made.status, 0) << made.err;
    return record;
}

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    // The fallback serves only an unset PATH; one that is set but empty has no directories and
    // finds nothing.
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        // Directories are tried in order and the first hit wins. An empty entry, which a shell
        // takes as the current directory, is skipped.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

std::string missing_pdf_tools() {
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"}) {
        if (find_program(tool).empty()) {
            return std::string(tool) + " is not installed (Debian package poppler-utils)";
        }
    }
    return std::string();
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::stringstream in(text);
    std::string word;
    // Extraction skips newlines and form feeds as well as blanks, so the form feed that pdftotext
    // puts after a page never sticks to a word.
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

int expect_printed_chart(const std::string& pdf, const std::string& text, const std::string& title,
                         const std::string& page_size) {
    std::string info = run_or_fail("pdfinfo", {pdf});
    std::size_t at = info.find("Pages:");
    EXPECT_NE(at, std::string::npos) << info;
    // The EXPECT above does not end the function, and npos must not be used as an offset below.
    if (at == std::string::npos) {
        return 0;
    }
    // Skips the six characters of "Pages:"; atoi passes over the blanks before the number.
    int pages = std::atoi(info.c_str() + at + 6);
    EXPECT_GE(pages, 1);

    std::string sizes = run_or_fail("pdfinfo", {"-f", "1", "-l", std::to_string(pages), pdf});
    // For kChartTitle this gives "Patient:", "DOE", "JOHN,", "ID1,", "ID2," and then "Page"; with
    // the page number added below, the header is seven words.
    std::vector<std::string> header_words = words_of(title + ",");
    header_words.push_back("Page");
    std::vector<std::string> printed;
    for (int page = 1; page <= pages; ++page) {
        char label[32];
        // With a page range pdfinfo prints a size line for each page, its number right-aligned to
        // four places: "Page    3 size:".
        std::snprintf(label, sizeof label, "Page %4d size:", page);
        std::size_t size_at = sizes.find(label);
        // The search is confined to this page's own line, so another page's size cannot satisfy
        // it. A missing line becomes an empty string, which fails the check without substr
        // throwing.
        std::string size_line = size_at == std::string::npos
                                    ? std::string()
                                    : sizes.substr(size_at, sizes.find('\n', size_at) - size_at);
        EXPECT_NE(size_line.find(page_size), std::string::npos) << "page " << page << ":\n"
                                                                << sizes;

        std::string page_text = run_or_fail(
            "pdftotext", {"-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
        std::vector<std::string> words = words_of(page_text);
        std::vector<std::string> header = header_words;
        header.push_back(std::to_string(page));
        // The header is the first line of every page.
        bool has_header = words.size() >= header.size() &&
                          std::equal(header.begin(), header.end(), words.begin());
        EXPECT_TRUE(has_header) << "page " << page << " has no header \"" << title << ", Page "
                                << page << "\":\n"
                                << page_text;
        // A header that was not found is not cut off, so no chart words are lost and the last
        // comparison shows what the page held instead.
        if (has_header) {
            words.erase(words.begin(), words.begin() + static_cast<long>(header.size()));
        }
        printed.insert(printed.end(), words.begin(), words.end());
    }

    std::string without_dashes;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!is_dash_line(line)) {
            without_dashes += line + "\n";
        }
    }
    // Order and repetition count here: a word lost, doubled or moved at a page break makes the
    // lists differ.
    EXPECT_EQ(printed, words_of(without_dashes));

    std::string fonts = run_or_fail("pdffonts", {pdf});
    // The name is searched for within the listing, because an embedded subset has a tag before it
    // and a bold face a suffix after it.
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
    return pages;
}

}  // namespace talvo::testing_support
