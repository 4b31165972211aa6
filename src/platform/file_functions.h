// The file-functions layer: the Win32 file calls that TALVO makes (existence test, size,
// find-first/find-next directory search, copy without overwriting, removal), over POSIX.
// Names are matched the way the original platform matched them: wildcards '*' and '?',
// ASCII letters compared case-insensitively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_access.h"
#include "platform/file_kind.h"
#include "platform/status.h"
#include "platform/unique_file.h"

namespace talvo {

// True when path names an existing regular file (symbolic links followed). A bare file
// name is looked for in the current directory only.
bool regular_file_exists(const char* path);

// The size of the file that path names (0 for a directory); fails when there is none.
Status query_file_size(const char* path, std::uint64_t& size);

// Whether name matches pattern: '*' stands for any run of characters, '?' for one
// character, everything else for itself with ASCII letters compared case-insensitively.
bool wildcard_match(const char* pattern, const char* name);

// Whether the text holds a wildcard character.
bool has_wildcards(const char* text);

// One entry found by a directory search: the name without its directory, and its size
// (0 for a directory).
struct DirectoryEntry {
    std::string name;
    std::uint64_t size = 0;
    bool is_directory = false;
};

// A find-first/find-next directory search; the directory is closed when the search ends or
// the object goes out of scope. Entries come in the order the file system gives them,
// directories included ("." and ".." excepted).
class DirectorySearch {
  public:
    DirectorySearch() = default;
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Ends any search in progress and starts one for pattern: a directory, '/', and a name
    // pattern (no '/': the current directory). Fails with ENOENT when nothing matches, or
    // with why the directory cannot be read; the search is then ended.
    Status first(const char* pattern, DirectoryEntry& entry);
    // The next match; false at the end or when no search is in progress (the search is
    // then ended).
    bool next(DirectoryEntry& entry);
    bool is_open() const { return dir_ != nullptr; }
    void close();

  private:
    struct OpenDirectory;  // the operating system's directory stream
    struct DirCloser {
        void operator()(OpenDirectory* dir) const noexcept;
    };
    std::unique_ptr<OpenDirectory, DirCloser> dir_;
    std::string name_pattern_;
};

// Copies source to destination and refuses to overwrite: fails with EEXIST when
// destination exists. source (symbolic links followed) must be a regular file: anything
// else is refused at once, never waited on (see not_a_regular_file). The copy is written
// under a temporary name beside destination (locked for its writer's life, see
// stale_temporaries.h), synced to disk and linked into place, so it appears whole or not at
// all; it gets create_mode(access) less the umask, and a staff_only copy the bits
// settle_staff_only_mode gives it. On any failure nothing is left behind.
Status copy_file_no_overwrite(const char* source, const char* destination,
                              FileAccess access = FileAccess::staff_only);

// Writes count bytes to fd (the file at path, for the message), going on after short writes
// and interruptions.
Status write_all(int fd, const void* data, std::size_t count, const std::string& path);

// Opens the file at path for reading, for a file that someone else may have placed there:
// never waits (on a FIFO, say), and it must be a regular file: anything else is refused at
// once, naming it (EINVAL, EISDIR for a directory: see not_a_regular_file). A symbolic link
// at path is refused (ELOOP) unless links is Links::follow.
Status open_regular_file(const std::string& path, UniqueFile& out, Links links = Links::refuse);

// Reads the whole of the regular file at path into out, opened as open_regular_file does. A
// file larger than limit bytes fails with EFBIG (out then holds its first limit + 1 bytes).
Status read_regular_file(const std::string& path, std::size_t limit, std::string& out,
                         Links links = Links::refuse);

// Reads the whole file at path into out, whatever it is (a pipe too, as a command-line
// argument may name one: it is read until its writer closes it; a FIFO that nobody writes
// to reads as empty, at once). A file larger than limit
// bytes fails with EFBIG (out then holds its first limit + 1 bytes); a directory fails with
// EISDIR. For a file that someone else may place, read_regular_file.
Status read_whole_file(const char* path, std::size_t limit, std::string& out);

// The longest file name, in bytes, that directory allows (its file system's name limit);
// kUsualLongestFileName when that cannot be told (the directory does not exist, say). An
// empty directory is the current one; a trailing '/' is allowed.
inline constexpr std::size_t kUsualLongestFileName = 255;
std::size_t longest_file_name(const char* directory);

// Removes the file (never a directory).
Status remove_file(const char* path);

}  // namespace talvo
