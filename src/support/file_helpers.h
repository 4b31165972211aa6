// File and time helpers shared by both deliverables: an existence test, a file size, a
// directory scan that hands out one entry at a time, and the text form of a time stamp.
// Failures read as false or 0 and are not reported, except by time_string.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_functions.h"
#include "support/dsstring.h"

namespace talvo {

// True when path names an existing regular file. A bare name is looked for in the current
// directory.
bool file_exists(const char* path);

// The size in bytes of the file path names, or of the first entry that matches it when it
// holds wildcards; 0 when there is none (and for a directory). Sizes above 4 GiB - 1 read
// as 4294967295.
std::uint32_t file_size(const char* path);

// Appends extension (".txt") to the file name base in name, first cutting the base at its
// end so that the whole name is at most longest bytes: the name a directory of that limit
// can hold. The base keeps at least one byte.
void append_extension_within(dsstring& name, const char* extension, std::size_t longest);

// Starts the process's one directory scan for pattern (a directory and a name pattern with
// '*' and '?', such as "/records/*.pat"), ending any scan in progress. Fills the name
// (without its directory) and the size of the first match and returns true; returns false
// when nothing matches ("find_first_file found nothing" traced), with no scan left open.
// Sizes above 2 GiB - 1 read as 2147483647.
bool find_first_file(std::int32_t& size, const char* pattern, dsstring& name);
// The next match of the scan; false at the end (the scan is then ended) or when no scan is
// in progress.
bool find_next_file(std::int32_t& size, dsstring& name);

// The local-time text of a time stamp in the asctime form without its line end, the day
// with two digits: "Wed Jul 07 10:16:07 1999". The time stamp counts as a signed 32-bit
// number of seconds; one that cannot be converted to local time (a negative one) throws
// Anexception "Failed to create time string".
void time_string(std::uint32_t timestamp, dsstring& out);

// Process-wide directory scan state: the search in progress and the last entry found.
struct FileScanState {
    DirectorySearch search;
    dsstring name;
    std::int32_t size = 0;
};
FileScanState& file_scan_state();
void reset_file_scan_state();

}  // namespace talvo
