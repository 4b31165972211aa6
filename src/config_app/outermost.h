// The configuration program's outermost failure handling. Qt cannot carry an exception out
// of an event handler, so every command and start-up runs inside run_outermost, which does
// what the outermost level of the program does with a failure that reached it.
#pragma once

#include <functional>
#include <optional>

#include "base/exit_status.h"

namespace talvo {

// Beside the shared exit statuses (an Anexception that ended the program is kExitFailure):
// a failed check ended it.
inline constexpr int kExitAssertion = -1;

// Runs fn. An Anexception switches the busy cursor off, is shown as an alert and traced
// ("%s\n"), and gives kExitFailure; an Anassertion_failure shows "Please report error
// message to Brenmoor:\n%s" and gives kExitAssertion; any other exception is shown and
// gives kExitFailure. Nothing (the program goes on) when fn returns normally.
std::optional<int> run_outermost(const std::function<void()>& fn) noexcept;

}  // namespace talvo
