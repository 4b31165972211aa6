// The record journal: an append-only file in the records folder with one line for each record
// the conduit saved, naming a digest of its bytes, the file that holds them and the print
// destinations it has gone to. A record uploaded again (its marks stayed because another
// record failed, or a sync was killed) is then neither saved nor printed twice. The journal
// only saves work: the file it names must still hold the record's bytes, and a journal that
// is missing or damaged is made again from nothing; it never stops a sync.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace talvo {

inline constexpr const char* kRecordJournalName = ".talvo-journal";

// Print destinations, as bits.
enum : unsigned {
    kPrintedToFile = 1,
    kPrintedToPrinter = 2,
};

struct JournalEntry {
    std::string fileName;  // in the records folder
    unsigned printed = 0;
};

// 64-bit FNV-1a of the bytes: a key, not a proof; the file is always compared byte for byte.
std::uint64_t record_digest(const void* bytes, std::size_t count);

class RecordJournal {
  public:
    // Reads dir + kRecordJournalName (dir ends with '/' or is empty). A missing file starts
    // an empty journal; lines that do not parse are dropped and the file is written again
    // with the others (traced). Never throws.
    void load(const std::string& dir);

    // The entries for digest, the latest last.
    const std::vector<JournalEntry>* find(std::uint64_t digest) const;

    // Appends one line in one write; false (traced) when it cannot be written, the entry is
    // then kept in memory only.
    bool append(std::uint64_t digest, const std::string& file_name, unsigned printed);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::unordered_map<std::uint64_t, std::vector<JournalEntry>> entries_;
};

// The journal line for an entry: "DIGEST<TAB>DESTINATIONS<TAB>FILE\n".
std::string journal_line(std::uint64_t digest, const std::string& file_name, unsigned printed);

}  // namespace talvo
