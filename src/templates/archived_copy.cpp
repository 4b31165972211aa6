/*
 * Compares a template file with its archived copy byte by byte and remembers the latest outcome
 * for the process. compare_with_archived_copy only classifies the pair and words the reason for a
 * failed open or read. check_current_template_against_archive runs it, stores the outcome in the
 * template registry and traces a difference or a failure. current_template_conflict reads that
 * stored outcome without touching a file, so it reports nothing until a check has run.
 */
#include "templates/archived_copy.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_functions.h"
#include "support/trace.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

std::string read_failure(const char* path, int error) {
    return std::string(path) + ": " + std::strerror(error);
}

// Reads up to buffer.size() bytes; the count, or -1 with errno set on a read error.
template <std::size_t N>
long read_block(std::FILE* file, std::array<char, N>& buffer) {
    std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    // A short count alone is just the end of the file; ferror tells a failed read from it.
    if (got < buffer.size() && std::ferror(file) != 0) {
        return -1;
    }
    return static_cast<long>(got);
}

}  // namespace

// Read block by block; a missing archived file is none. Both are opened without waiting: a
// FIFO or a device at either name is unreadable at once, never a hang.
ArchivedCopyState compare_with_archived_copy(const char* template_path, const char* archived_path,
                                             std::string& reason) {
    UniqueFile archived;
    if (Status opened = open_regular_file(archived_path, archived, Links::follow); !opened) {
        // The archived file is tried first, so when both files are missing the result is none. A
        // missing template beside an existing archived file is unreadable.
        if (opened.error() == ENOENT) {
            return ArchivedCopyState::none;
        }
        reason = std::string(archived_path) + ": " + opened.reason();
        return ArchivedCopyState::unreadable;
    }
    UniqueFile current;
    if (Status opened = open_regular_file(template_path, current, Links::follow); !opened) {
        reason = std::string(template_path) + ": " + opened.reason();
        return ArchivedCopyState::unreadable;
    }
    std::array<char, 8192> ours{};
    std::array<char, 8192> theirs{};
    for (;;) {
        long got = read_block(current.get(), ours);
        if (got < 0) {
            reason = read_failure(template_path, errno);
            return ArchivedCopyState::unreadable;
        }
        long other = read_block(archived.get(), theirs);
        if (other < 0) {
            reason = read_failure(archived_path, errno);
            return ArchivedCopyState::unreadable;
        }
        // For files of 10000 and 8192 bytes the first blocks can match; the second counts, 1808
        // and 0, then settle it. Testing the counts first keeps memcmp to bytes that both reads
        // delivered.
        if (got != other ||
            std::memcmp(ours.data(), theirs.data(), static_cast<std::size_t>(got)) != 0) {
            return ArchivedCopyState::differs;
        }
        // Both files ended together with no difference found. Equal files of exactly 8192 bytes
        // get here on the second round.
        if (got == 0) {
            return ArchivedCopyState::same;
        }
    }
}

const CurrentTemplateCheck& check_current_template_against_archive(const char* current_path,
                                                                   std::uint32_t timestamp,
                                                                   const char* archived_path) {
    std::string reason;
    ArchivedCopyState state = compare_with_archived_copy(current_path, archived_path, reason);
    CurrentTemplateCheck& kept = template_registry().archiveCheck;
    kept.checked = true;
    // A missing or unreadable copy gives false here, which also clears a conflict kept from an
    // earlier check.
    kept.conflicting = state == ArchivedCopyState::differs;
    kept.timeStamp = timestamp;
    kept.currentPath = current_path;
    kept.archivedPath = archived_path;
    if (kept.conflicting) {
        trace_label_text("Current template differs from its archived copy: ", archived_path);
    } else if (state == ArchivedCopyState::unreadable) {
        trace_label_text("Current template not compared with its archived copy: ", reason.c_str());
    }
    return kept;
}

const CurrentTemplateCheck* current_template_conflict() {
    const CurrentTemplateCheck& kept = template_registry().archiveCheck;
    return kept.checked && kept.conflicting ? &kept : nullptr;
}

}  // namespace talvo
