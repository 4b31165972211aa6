// Reading printed charts back from their PDF with poppler-utils (pdftotext, pdfinfo,
// pdffonts), and checking a printed chart against its text printout.
#pragma once

#include <string>
#include <vector>

namespace talvo::testing_support {

// The charts these tests print, patient DOE JOHN, ID1, ID2: the example chart of one
// subsection (template fixtures/printout/chart_example.txt), and the sample template's
// history chart with a note and room for a handwritten note in every subsection, which
// takes several pages (fixtures/er_template.txt).
std::string example_chart_description();
std::string example_template();
std::string multi_page_chart_description();
std::string sample_template();
inline const char* const kChartTitle = "Patient: DOE JOHN, ID1, ID2";
// Charts description with templ into dir/NAME.pat (talvo chart); gives the record's path.
std::string make_record(const std::string& dir, const std::string& templ,
                        const std::string& description, const std::string& name);

// The full path of program on PATH; empty when it is not installed.
std::string find_program(const std::string& name);

// Empty when pdftotext, pdfinfo and pdffonts are installed, else which one is missing.
std::string missing_pdf_tools();

// The words of a text, split at blanks.
std::vector<std::string> words_of(const std::string& text);

// pdfinfo's page size of a Letter page, and the end of an A4 page's (its size in points
// depends on rounding to whole pixels).
inline const char* const kLetterPageSize = "612 x 792 pts (letter)";
inline const char* const kA4PageSize = "pts (A4)";

// What the printed pages of pdf must hold for a chart whose text printout is text and
// whose page header starts with title: every page's size (as pdfinfo gives it) holding
// page_size, "TITLE, Page N" on every page; the words of all pages, without the headers,
// exactly the words of the text printout (without the dashes under its headings), in order;
// the text in Liberation Serif. Reports through gtest; gives the number of pages.
int expect_printed_chart(const std::string& pdf, const std::string& text, const std::string& title,
                         const std::string& page_size = kLetterPageSize);

}  // namespace talvo::testing_support
