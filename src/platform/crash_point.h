// A fault switch for tests of what a kill leaves behind: with TALVO_CRASH_AT=N in the
// environment, the process kills itself (SIGKILL, as a power cut or kill -9 would) at the N-th
// crash point it passes. Crash points stand between the steps of work that must survive a
// kill anywhere (keeping an earlier record, saving and printing a new one, the journal).
// Without the variable a crash point does nothing.
#pragma once

namespace talvo {

// Counts one crash point, named for the trace; kills the process at the chosen one.
void crash_point(const char* step);

// The count starts again (for tests that run the steps in process).
void reset_crash_points();

}  // namespace talvo
