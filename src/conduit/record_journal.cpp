#include "conduit/record_journal.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/appended_file.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"
#include "support/trace.h"

namespace talvo {
namespace {

// Larger journals are read only in part: a sync is never held by its journal.
constexpr std::size_t kJournalReadLimit = 64u << 20;

const char* destinations_text(unsigned printed) {
    switch (printed & (kPrintedToFile | kPrintedToPrinter)) {
        case kPrintedToFile:
            return "file";
        case kPrintedToPrinter:
            return "printer";
        case kPrintedToFile | kPrintedToPrinter:
            return "file,printer";
        default:
            return "none";
    }
}

bool parse_destinations(const std::string& text, unsigned& printed) {
    for (unsigned value : {0u, 1u, 2u, 3u}) {
        if (text == destinations_text(value)) {
            printed = value;
            return true;
        }
    }
    return false;
}

// One line without its line end; false when it is not a journal line.
bool parse_line(const std::string& line, std::uint64_t& digest, JournalEntry& entry) {
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab1 != 16 || tab2 == std::string::npos || tab2 + 1 >= line.size()) {
        return false;
    }
    char* end = nullptr;
    std::string hex = line.substr(0, tab1);
    if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    digest = std::strtoull(hex.c_str(), &end, 16);
    entry.fileName = line.substr(tab2 + 1);
    return parse_destinations(line.substr(tab1 + 1, tab2 - tab1 - 1), entry.printed) &&
           entry.fileName.find('/') == std::string::npos && entry.fileName != "." &&
           entry.fileName != "..";
}

}  // namespace

std::uint64_t record_digest(const void* bytes, std::size_t count) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string journal_line(std::uint64_t digest, const std::string& file_name, unsigned printed) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, digest);
    return std::string(hex) + "\t" + destinations_text(printed) + "\t" + file_name + "\n";
}

void RecordJournal::load(const std::string& dir) {
    path_ = dir + kRecordJournalName;
    entries_.clear();
    std::string text;
    Status read = read_whole_file(path_.c_str(), kJournalReadLimit, text);
    if (!read) {
        if (read.error() != ENOENT) {
            trace_printf("Record journal not read, started anew: %s\n", read.message().c_str());
        }
        return;
    }
    std::string kept;
    bool damaged = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            damaged = true;  // a line cut short by a kill
            break;
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::uint64_t digest = 0;
        JournalEntry entry;
        if (!parse_line(line, digest, entry)) {
            damaged = true;
            continue;
        }
        kept += line + "\n";
        entries_[digest].push_back(std::move(entry));
    }
    if (damaged) {
        trace_printf("Record journal damaged, written again from its good lines: %s\n",
                     path_.c_str());
        if (Status written =
                write_whole_file(path_, kept.data(), kept.size(), FileAccess::staff_only, false);
            !written) {
            trace_printf("Record journal could not be written again: %s: %s\n", path_.c_str(),
                         written.reason().c_str());
        }
    }
}

const std::vector<JournalEntry>* RecordJournal::find(std::uint64_t digest) const {
    auto it = entries_.find(digest);
    return it == entries_.end() ? nullptr : &it->second;
}

bool RecordJournal::append(std::uint64_t digest, const std::string& file_name, unsigned printed) {
    entries_[digest].push_back(JournalEntry{file_name, printed});
    Status written =
        append_to_file(path_, journal_line(digest, file_name, printed), FileAccess::staff_only);
    if (!written) {
        trace_printf("Record journal not written: %s\n", written.message().c_str());
    }
    return written.is_ok();
}

}  // namespace talvo
