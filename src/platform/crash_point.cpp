#include "platform/crash_point.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talvo {
namespace {

long& passed() {
    static long count = 0;
    return count;
}

}  // namespace

void crash_point(const char* step) {
    const char* chosen = std::getenv("TALVO_CRASH_AT");
    if (chosen == nullptr || chosen[0] == '\0') {
        return;
    }
    if (++passed() == std::strtol(chosen, nullptr, 10)) {
        // Said on standard error, so a test can tell where the kill fell.
        std::fprintf(stderr, "crash point %ld: %s\n", passed(), step);
        std::fflush(stderr);
        ::kill(::getpid(), SIGKILL);
    }
}

void reset_crash_points() {
    passed() = 0;
}

}  // namespace talvo
