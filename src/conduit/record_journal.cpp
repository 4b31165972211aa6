/*
 * Keeps an index in memory in step with a text file of tab-separated lines that can also grow or
 * be replaced from outside. refresh feeds the bytes past offset_ through read_from, take_lines and
 * take; append and compact_if_due change the file and then let note_own_write move offset_ over
 * what they wrote, or ask for a full reread. files_ and by_digest_ describe the same entries from
 * two sides and change together in take and clear. refresh comes first, since it sets the folder
 * the other calls work in.
 */
#include "conduit/record_journal.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/appended_file.h"
#include "platform/atomic_file.h"
#include "platform/file_functions.h"
#include "platform/unique_file.h"
#include "records/record_files.h"
#include "support/trace.h"

namespace talvo {
namespace {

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

bool parse_destinations(std::string_view text, unsigned& printed) {
    // Compares with the very words journal_line writes, so reading and writing cannot drift apart;
    // "printer,file" is refused.
    for (unsigned value : {0u, 1u, 2u, 3u}) {
        if (text == destinations_text(value)) {
            printed = value;
            return true;
        }
    }
    return false;
}

// One line without its line end; false when it is not a journal line.
bool parse_line(std::string_view line, std::uint64_t& digest, std::string& file_name,
                unsigned& printed) {
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    // The digest is exactly 16 characters and the name is not empty. A further tab belongs to the
    // name.
    if (tab1 != 16 || tab2 == std::string_view::npos || tab2 + 1 >= line.size()) {
        return false;
    }
    digest = 0;
    for (char c : line.substr(0, tab1)) {
        // Lower case only, as journal_line prints it; each digit shifts in four bits, so "1f" at
        // the end adds 1 * 16 + 15 = 31.
        int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0) {
            return false;
        }
        digest = digest << 4 | static_cast<std::uint64_t>(value);
    }
    std::string_view name = line.substr(tab2 + 1);
    // The name is later joined to the folder's path, so it must not lead out of that folder.
    if (name.find('/') != std::string_view::npos || name == "." || name == "..") {
        return false;
    }
    if (!parse_destinations(line.substr(tab1 + 1, tab2 - tab1 - 1), printed)) {
        return false;
    }
    file_name.assign(name);
    return true;
}

}  // namespace

std::uint64_t record_digest(const void* bytes, std::size_t count) {
    // With no bytes this starting value is the digest. Changing it, the multiplier or the
    // xor-then-multiply order would make the lines already on disk match nothing.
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
    // Padded with zeros because parse_line wants the first tab at position 16: 0x1f becomes
    // fourteen zeros and "1f".
    std::snprintf(hex, sizeof hex, "%016" PRIx64, digest);
    return std::string(hex) + "\t" + destinations_text(printed) + "\t" + file_name + "\n";
}

// sequence_ is left alone, so entries taken later still rank as newer; dir_, path_ and reread_ are
// the callers' to set.
void RecordJournal::clear() {
    identity_ = FileIdentity{};
    offset_ = 0;
    lines_ = 0;
    damaged_ = 0;
    partial_ = false;
    last_line_.clear();
    files_.clear();
    by_digest_.clear();
}

void RecordJournal::take(std::uint64_t digest, const std::string& file_name, unsigned printed) {
    // Counts repeated names too, so lines_ less files_.size() is the number of dead lines.
    ++lines_;
    auto [it, added] = files_.try_emplace(file_name);
    Live& live = it->second;
    if (!added) {
        // Same bytes again: the destinations add up, 1 and then 2 giving 3. Other bytes start
        // afresh with this line's destinations, and the name must leave the old digest's set or
        // holding would still offer it there.
        if (live.entry.digest == digest) {
            printed |= live.entry.printed;
        } else {
            auto old = by_digest_.find(live.entry.digest);
            if (old != by_digest_.end()) {
                old->second.erase(file_name);
                if (old->second.empty()) {
                    by_digest_.erase(old);
                }
            }
        }
    }
    live.entry = JournalEntry{file_name, digest, printed};
    live.sequence = ++sequence_;
    by_digest_[digest].insert(file_name);
}

std::size_t RecordJournal::take_lines(const std::string& text) {
    std::size_t start = 0;
    std::string file_name;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        std::uint64_t digest = 0;
        unsigned printed = 0;
        if (parse_line(std::string_view(text).substr(start, end - start), digest, file_name,
                       printed)) {
            take(digest, file_name, printed);
        } else {
            ++damaged_;
        }
        start = end + 1;
    }
    if (start > 0) {
        // start - 1 is the line end just consumed, so the search begins before it: for "a\nb\n"
        // start is 4, the search from 2 finds 1, and "b\n" is kept. Below 2 the subtraction would
        // wrap. A damaged line is kept as well, since only its bytes matter to ends_as_read.
        std::size_t line_start = start >= 2 ? text.rfind('\n', start - 2) : std::string::npos;
        line_start = line_start == std::string::npos ? 0 : line_start + 1;
        last_line_ = text.substr(line_start, start - line_start);
    }
    return start;
}

bool RecordJournal::ends_as_read(std::FILE* file, std::size_t offset) const {
    if (offset == 0) {
        return true;
    }
    // The size test keeps the subtraction below from wrapping.
    if (last_line_.empty() || last_line_.size() > offset ||
        ::fseeko(file, static_cast<off_t>(offset - last_line_.size()), SEEK_SET) != 0) {
        return false;
    }
    std::string held(last_line_.size(), '\0');
    return std::fread(held.data(), 1, held.size(), file) == held.size() && held == last_line_;
}

Status RecordJournal::read_from(std::size_t offset) {
    UniqueFile file;
    if (Status opened = open_regular_file(path_, file); !opened) {
        return opened;
    }
    struct stat st {};
    if (::fstat(::fileno(file.get()), &st) != 0) {
        return Status::from_errno("read", path_, errno);
    }
    // The file read before, and still ending, where it was read to, in the line read last (a
    // journal written again can reuse a freed inode): only what was added since is read.
    bool same = identity_.known && identity_.dev == st.st_dev && identity_.ino == st.st_ino &&
                static_cast<std::uint64_t>(st.st_size) >= offset &&
                ends_as_read(file.get(), offset);
    if (!same) {
        clear();
        offset = 0;
        identity_ = FileIdentity{st.st_dev, st.st_ino, true};
    }
    // Needed even when the file is the same one: ends_as_read has moved the position.
    if (::fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        return Status::from_errno("read", path_, errno);
    }
    // Read in pieces, each cut after its last whole line, so a journal of any size is read
    // without holding it whole.
    std::string pending;
    std::vector<char> chunk(1u << 20);
    while (true) {
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        pending.append(chunk.data(), got);
        // An unfinished tail stays in pending and is completed by the next piece; offset counts
        // whole lines only.
        std::size_t used = take_lines(pending);
        offset += used;
        pending.erase(0, used);
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        return Status::from_errno("read", path_, EIO);
    }
    offset_ = offset;
    // A line cut short (a full disk, a kill): the journal is written again without it.
    partial_ = !pending.empty();
    return Status::ok();
}

Status RecordJournal::refresh(const std::string& dir) {
    // With offset_ back at 0, read_from takes the whole file.
    if (dir != dir_ || reread_) {
        clear();
        dir_ = dir;
        reread_ = false;
    }
    path_ = dir_ + kRecordJournalName;
    Status read = read_from(offset_);
    // A journal that was deleted must not leave its old entries behind; other errors keep them.
    if (!read && read.error() == ENOENT) {
        clear();
        return Status::ok();
    }
    return read;
}

std::vector<JournalEntry> RecordJournal::holding(std::uint64_t digest) const {
    std::vector<std::pair<std::uint64_t, JournalEntry>> found;
    if (auto it = by_digest_.find(digest); it != by_digest_.end()) {
        for (const std::string& name : it->second) {
            // at() relies on take having put each name in both maps.
            const Live& live = files_.at(name);
            found.emplace_back(live.sequence, live.entry);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<JournalEntry> out;
    for (auto& [sequence, entry] : found) {
        out.push_back(std::move(entry));
    }
    return out;
}

// The pointer leads into files_: a later take of the same name changes the entry, and clear ends
// it.
const JournalEntry* RecordJournal::of_file(const std::string& file_name) const {
    auto it = files_.find(file_name);
    return it == files_.end() ? nullptr : &it->second.entry;
}

void RecordJournal::note_own_write(std::size_t before, std::size_t added,
                                   const std::string& own_last_line) {
    struct stat st {};
    // The size shows whether anything but our bytes was added. With offset_ 100, a cut tail of 7
    // and 41 bytes written, the file has 148, not 141, so it is read again. With no known
    // identity, only a journal that began empty counts as ours.
    bool ours =
        ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) == before + added &&
        (identity_.known ? identity_.dev == st.st_dev && identity_.ino == st.st_ino : before == 0);
    if (ours) {
        identity_ = FileIdentity{st.st_dev, st.st_ino, true};
        offset_ = before + added;
        last_line_ = own_last_line;
    } else {
        reread_ = true;
    }
}

Status RecordJournal::append(std::uint64_t digest, const std::string& file_name, unsigned printed) {
    if (const JournalEntry* held = of_file(file_name); held != nullptr && held->digest == digest) {
        // take merges too, but the line on disk needs the sum itself, because the last line for a
        // file stands alone.
        printed |= held->printed;
    }
    take(digest, file_name, printed);
    if (path_.empty()) {
        path_ = dir_ + kRecordJournalName;
    }
    const std::size_t before = offset_;
    // After a line cut short, the new line starts a line of its own.
    const std::string entry_line = journal_line(digest, file_name, printed);
    const std::string line = (partial_ ? std::string("\n") : std::string()) + entry_line;
    Status written = append_to_file(path_, line, FileAccess::staff_only, false, Links::refuse);
    if (!written) {
        trace_printf("Record journal not written: %s\n", written.message().c_str());
        // Part of the line may have reached the disk, so offset_ can no longer be relied on.
        reread_ = true;
        return written;
    }
    note_own_write(before, line.size(), entry_line);
    return Status::ok();
}

Status RecordJournal::compact_if_due() {
    const std::size_t live = files_.size();
    const std::size_t dead = lines_ - std::min(lines_, live);
    // With 5 live files, 10 lines are left alone (5 dead) and 11 are rewritten (6 dead). One
    // damaged or cut line is enough by itself.
    if (damaged_ == 0 && !partial_ && dead <= live) {
        return Status::ok();
    }
    std::vector<const Live*> kept;
    for (const auto& [name, entry] : files_) {
        if (name_taken(dir_ + name)) {
            kept.push_back(&entry);
        }
    }
    // Oldest first, so a later read numbers the entries in the same order and holding keeps its
    // ranking.
    std::sort(kept.begin(), kept.end(),
              [](const Live* a, const Live* b) { return a->sequence < b->sequence; });
    std::string text;
    for (const Live* entry : kept) {
        text += journal_line(entry->entry.digest, entry->entry.fileName, entry->entry.printed);
    }
    trace_printf("Record journal written again with its %zu live lines of %zu (%zu damaged): %s\n",
                 kept.size(), lines_, damaged_, path_.c_str());
    Status written = write_whole_file(path_, text.data(), text.size(), FileAccess::staff_only, true,
                                      Links::refuse);
    if (!written) {
        return written;
    }
    // Copied out first: kept points into files_, which clear empties.
    std::vector<JournalEntry> entries;
    for (const Live* entry : kept) {
        entries.push_back(entry->entry);
    }
    clear();
    for (const JournalEntry& entry : entries) {
        take(entry.digest, entry.fileName, entry.printed);
    }
    // clear has forgotten the identity, so the rewritten file is accepted under whatever inode it
    // now has, with 0 as the size before.
    note_own_write(0, text.size(),
                   entries.empty() ? std::string()
                                   : journal_line(entries.back().digest, entries.back().fileName,
                                                  entries.back().printed));
    return Status::ok();
}

}  // namespace talvo
