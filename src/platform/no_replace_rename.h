// Renaming a file to a name only while that name is free: an earlier patient's file that
// holds the name is never replaced. Where the file system cannot rename without replacing,
// a hard link and the removal of the old name do the same; where it cannot link either, the
// rename is refused.
#pragma once

#include <string>

#include "platform/status.h"

namespace talvo {

// Renames from to to; EEXIST when to exists (nothing moved). On a file system without
// RENAME_NOREPLACE: link(from, to), then unlink(from); a kill between the two leaves both
// names on one file, which finish_no_replace_rename puts right. ENOTSUP (with the reason
// "the file system can rename only by replacing") when neither way exists.
//
// Fault switch for tests: TALVO_RENAME_FAULT=noreplace makes RENAME_NOREPLACE act as
// unsupported (EINVAL); TALVO_RENAME_FAULT=nolink makes hard links unsupported too.
Status rename_no_replace(const std::string& from, const std::string& to);

// Whether from and to are two names of one file (a rename by link cut short after the link).
bool same_file(const std::string& from, const std::string& to);

}  // namespace talvo
