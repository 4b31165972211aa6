// What a records folder must hold after any number of syncs, kills and reprints: each record's
// bytes in exactly one file, every printout and PDF beside the record whose chart it holds
// (printed again with talvo print and compared), and a journal whose live lines are true.
#pragma once

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "hotsync/hotsync_site.h"
#include "tools/pdf_readback.h"

namespace talvo::testing_support {

// FNV-1a, as the journal takes a record's digest.
inline std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The records' bytes of every handheld database given.
inline std::set<std::string> records_of(const std::vector<PalmDatabase>& databases) {
    std::set<std::string> out;
    for (const PalmDatabase& db : databases) {
        for (const PalmRecord& record : db.records) {
            out.insert(std::string(record.data.begin(), record.data.end()));
        }
    }
    return out;
}

inline std::string base_of(const std::string& name) {
    return name.substr(0, name.rfind('.'));
}

// Checks the site's folders against the records that were synced. pdfs: whether charts went to
// PDF files too. Each printout is compared with the record printed again by talvo print.
inline void expect_one_set_per_record(const HotSyncSite& site, const std::set<std::string>& synced,
                                      bool pdfs, const std::vector<std::string>& env) {
    std::map<std::string, std::string> records = files_of(site.records);
    // Each record's bytes in exactly one file, and no file of anything else.
    for (const std::string& bytes : synced) {
        int holders = 0;
        for (const auto& [name, content] : records) {
            holders += content == bytes ? 1 : 0;
        }
        EXPECT_EQ(holders, 1) << "a record with " << bytes.size() << " bytes";
    }
    EXPECT_EQ(records.size(), synced.size());

    std::map<std::string, std::string> printouts = files_of(site.printouts);
    std::map<std::string, std::string> pdf_files =
        pdfs ? files_of(site.pdfs) : decltype(printouts){};
    for (const auto& [name, chart] : printouts) {
        EXPECT_EQ(records.count(base_of(name) + ".pat"), 1u) << name << " stands alone";
    }
    for (const auto& [name, pdf] : pdf_files) {
        EXPECT_EQ(records.count(base_of(name) + ".pat"), 1u) << name << " stands alone";
    }
    for (const auto& [name, bytes] : records) {
        const std::string base = base_of(name);
        ToolResult again = run_tool(TALVO_CLI, {"print", site.records + name, "--out", "-"}, env);
        ASSERT_EQ(again.status, 0) << again.err;
        auto printout = printouts.find(base + ".txt");
        ASSERT_NE(printout, printouts.end()) << base << " has no printout";
        EXPECT_EQ(printout->second, again.out) << base << ".txt holds another chart";
        if (pdfs) {
            ASSERT_EQ(pdf_files.count(base + ".pdf"), 1u) << base << " has no PDF";
            // The PDF's pages hold the printout's words under its heading.
            std::size_t heading = again.out.find("Patient: ");
            ASSERT_NE(heading, std::string::npos) << again.out;
            std::string title = again.out.substr(heading, again.out.find('\n', heading) - heading);
            SCOPED_TRACE(base + ".pdf");
            expect_printed_chart(site.pdfs + base + ".pdf", again.out, title);
        }
    }

    // The journal's live lines (the last naming each file) name files that hold what they say.
    std::map<std::string, std::pair<std::string, std::string>> live;  // file -> digest, printed
    std::string journal = read_file(site.records + ".talvo-journal");
    std::size_t start = 0;
    while (start < journal.size()) {
        std::size_t end = journal.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "a journal line cut short";
        std::string line = journal.substr(start, end - start);
        start = end + 1;
        std::size_t tab1 = line.find('\t');
        std::size_t tab2 = line.find('\t', tab1 + 1);
        live[line.substr(tab2 + 1)] = {line.substr(0, tab1),
                                       line.substr(tab1 + 1, tab2 - tab1 - 1)};
    }
    for (const auto& [name, bytes] : records) {
        auto it = live.find(name);
        ASSERT_NE(it, live.end()) << name << " is not in the journal";
        char hex[20];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(bytes)));
        EXPECT_EQ(it->second.first, hex) << name;
        EXPECT_EQ(it->second.second, pdfs ? "file,printer" : "file") << name;
    }
    for (const auto& [name, what] : live) {
        EXPECT_EQ(records.count(name), 1u) << "the journal names " << name << ", which is gone";
    }
}

}  // namespace talvo::testing_support
