#include "records/record_folder_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/crash_point.h"
#include "platform/file_functions.h"
#include "platform/no_replace_rename.h"
#include "support/trace.h"

namespace talvo {
namespace {

constexpr std::size_t kNoteLimit = 64 * 1024;

std::string note_path(const RecordFolders& folders) {
    return folders.records + kKeepingNoteName;
}

// Puts one move of a note right: done when from is gone; the second name of a rename by link
// removed; a move not made yet made now.
Status finish_move(const FileMove& move) {
    const auto& [from, to] = move;
    if (!name_taken(from)) {
        return Status::ok();
    }
    if (!name_taken(to)) {
        return rename_no_replace(from, to);
    }
    if (same_file(from, to)) {
        return remove_file(from.c_str());
    }
    // Both names hold files of their own: nothing of this keeping is left to do there.
    trace_printf("Keeping left as it is, both names taken: %s, %s\n", from.c_str(), to.c_str());
    return Status::ok();
}

Status remove_note(const RecordFolders& folders) {
    Status removed = remove_file(note_path(folders).c_str());
    return removed || removed.error() == ENOENT ? Status::ok() : removed;
}

std::vector<FileMove> parse_note(const std::string& text) {
    std::vector<FileMove> moves;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;  // a line cut short: the note was not written whole, nothing moved yet
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos && tab > 0 && tab + 1 < line.size()) {
            moves.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        }
    }
    return moves;
}

Status finish_keeping(const RecordFolders& folders) {
    std::string text;
    Status read = read_regular_file(note_path(folders), kNoteLimit, text);
    if (!read) {
        return read.error() == ENOENT ? Status::ok() : read;
    }
    trace_printf("Finishing the keeping of an earlier record left by a stopped run\n");
    for (const FileMove& move : parse_note(text)) {
        if (Status finished = finish_move(move); !finished) {
            return finished;
        }
    }
    return remove_note(folders);
}

}  // namespace

Status RecordFolderLock::acquire(const RecordFolders& folders) {
    if (Status locked = lock_.acquire(folders.records); !locked) {
        return locked;
    }
    if (Status finished = finish_keeping(folders); !finished) {
        lock_.release();
        return finished;
    }
    return Status::ok();
}

Status keep_files(const RecordFolders& folders, const std::vector<FileMove>& moves) {
    std::string note;
    for (const auto& [from, to] : moves) {
        note += from + "\t" + to + "\n";
    }
    if (Status written = write_whole_file(note_path(folders), note.data(), note.size(),
                                          FileAccess::staff_only, true, Links::refuse);
        !written) {
        return written;
    }
    crash_point("keeping noted");
    for (std::size_t i = 0; i < moves.size(); ++i) {
        Status moved = rename_no_replace(moves[i].first, moves[i].second);
        if (moved) {
            crash_point("earlier file kept");
            continue;
        }
        // Put back what moved, the last first; what cannot go back is left to the note.
        for (std::size_t j = i; j-- > 0;) {
            if (Status back = rename_no_replace(moves[j].second, moves[j].first); !back) {
                trace_printf("Could not put back %s: %s\n", moves[j].second.c_str(),
                             back.message().c_str());
                return moved;
            }
        }
        if (Status removed = remove_note(folders); !removed) {
            trace_printf("%s\n", removed.message().c_str());
        }
        return moved;
    }
    return remove_note(folders);
}

}  // namespace talvo
