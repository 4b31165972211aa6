// The exit statuses of TALVO's programs, shared by all of them.
#pragma once

namespace talvo {

inline constexpr int kExitOk = 0;
// The program could not do what it was asked (for talvo-hotsync: the sync could not run).
inline constexpr int kExitFailure = 1;
// A bad command line.
inline constexpr int kExitUsage = 2;
// talvo-hotsync: the sync ran but something in it did not go through.
inline constexpr int kExitIncomplete = 3;

}  // namespace talvo
