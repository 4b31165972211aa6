// The record journal: a file in the records folder with one line for each record the conduit
// saved or printed, naming a digest of its bytes, the file that holds them and the print
// destinations it has gone to. A record uploaded again (its marks stayed because another
// record failed, a sync was killed, or another handheld holds a copy of it) is then neither
// saved nor printed twice. The last line that names a file tells what that file holds; the
// lines before it are dead, and the journal is written again with its live lines alone once
// they are outnumbered, so it stays small. Every read and write of it happens under the records
// folder's lock (record_folder_lock.h), so syncs at once see each other's lines.
//
// The journal only saves work: the file it names must still hold the record's bytes. A missing
// journal is an empty one; damaged lines are dropped when it is next written.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/status.h"

namespace talvo {

inline constexpr const char* kRecordJournalName = ".talvo-journal";

// Print destinations, as bits.
enum : unsigned {
    kPrintedToFile = 1,
    kPrintedToPrinter = 2,
};

// What the journal says one file holds.
struct JournalEntry {
    std::string fileName;  // in the records folder
    std::uint64_t digest = 0;
    unsigned printed = 0;
};

// 64-bit FNV-1a of the bytes: a key, not a proof; the file is always compared byte for byte.
std::uint64_t record_digest(const void* bytes, std::size_t count);

class RecordJournal {
  public:
    // Reads the journal of dir (ending with '/' or empty): the lines added since the last read,
    // or all of them when the file is new to this object, was replaced or was emptied. A
    // missing file is an empty journal. Fails, keeping what was read before, when the file
    // cannot be read (a FIFO, a link or a directory at its name is not opened).
    Status refresh(const std::string& dir);

    // The files that hold digest's bytes by the journal, the latest written first.
    std::vector<JournalEntry> holding(std::uint64_t digest) const;
    // What the journal says file_name holds; nullptr when it names no such file.
    const JournalEntry* of_file(const std::string& file_name) const;

    // Records that file_name holds digest's bytes and went to printed (added to the
    // destinations of the same bytes in the same file before), in one line appended in one
    // write. Kept in memory when the write fails.
    Status append(std::uint64_t digest, const std::string& file_name, unsigned printed);

    // Writes the journal again with its live lines alone (those of files that still exist)
    // when its dead or damaged lines outnumber them; nothing otherwise.
    Status compact_if_due();

    const std::string& path() const { return path_; }
    // Lines read or written, live and dead.
    std::size_t line_count() const { return lines_; }

  private:
    struct FileIdentity {
        dev_t dev = 0;
        ino_t ino = 0;
        bool known = false;
    };
    void clear();
    void take(std::uint64_t digest, const std::string& file_name, unsigned printed);
    // Parses the complete lines of text; the length consumed.
    std::size_t take_lines(const std::string& text);
    Status read_from(std::size_t offset);
    // Whether file holds, just before offset, the line read last.
    bool ends_as_read(std::FILE* file, std::size_t offset) const;
    void note_own_write(std::size_t before, std::size_t added, const std::string& own_last_line);

    std::string dir_;
    std::string path_;
    FileIdentity identity_;
    std::size_t offset_ = 0;  // bytes of the file read so far
    std::string last_line_;   // the line that ends there
    std::size_t lines_ = 0;
    std::size_t damaged_ = 0;  // lines that are not journal lines
    bool partial_ = false;     // the file ends in a line cut short
    bool reread_ = false;      // the file changed beside our own writes: read it whole again
    std::uint64_t sequence_ = 0;
    struct Live {
        JournalEntry entry;
        std::uint64_t sequence = 0;
    };
    std::unordered_map<std::string, Live> files_;
    std::unordered_map<std::uint64_t, std::unordered_set<std::string>> by_digest_;
};

// The journal line for an entry: "DIGEST<TAB>DESTINATIONS<TAB>FILE\n".
std::string journal_line(std::uint64_t digest, const std::string& file_name, unsigned printed);

}  // namespace talvo
