// Temporary files and staging folders that a killed run leaves behind, and how a live writer
// keeps its own from being taken for one. Every writer holds an exclusive flock on its
// temporary (file or staging folder) for as long as it lives; a cleaner removes only those
// whose lock it can take at once, that is, whose writer is gone.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace talvo {

// Whether name is that of a temporary file as AtomicFile and the archive copy make them
// ("NAME.tmpXXXXXX"), or of a staging folder (".talvo-staging-XXXXXX"); X is a letter or a
// digit.
bool is_temporary_file_name(std::string_view name);
bool is_staging_folder_name(std::string_view name);

// Claims the temporary file or folder just made at path and open as fd: takes its lock (held
// while fd, or a duplicate of it, stays open) and checks that path still names it. Fails with
// ENOENT when a cleaner removed it before the lock was taken (make another), with another
// errno when the lock cannot be taken (the temporary is then still there).
Status claim_temporary(int fd, const std::string& path);
// How often a writer makes another temporary when a cleaner took the one it made.
inline constexpr int kClaimAttempts = 8;

// Removes from dir (not from its subfolders) every temporary file and staging folder whose
// writer is gone. Takes dir's DirectoryLock meanwhile (waiting for it). Entries of other users
// in a sticky folder that everyone may write to are left alone. A missing dir is no failure.
// The first failure is returned; the other entries are still tried.
Status remove_stale_temporaries(const std::string& dir);
// The same without taking the DirectoryLock, for a caller that holds it or its own lock on
// dir (a sync holds the handheld's); the locks on the temporaries alone keep those of live
// writers safe.
Status remove_stale_temporaries_locked(const std::string& dir);

}  // namespace talvo
