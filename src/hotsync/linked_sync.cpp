// TEMPORARY STAND-IN for the HotSync over a link, so that the service builds and its tests
// run before that sync exists; it is replaced whole by the real one. It refuses every
// connection as a sync that could not run.
#include "hotsync/linked_sync.h"

#include <cstdio>

#include "base/terminal_text.h"

namespace talvo {

int run_linked_sync(LinkedSync sync) {
    std::fprintf(stderr, "talvo-hotsync: %s: HotSync over a link is not available yet\n",
                 escape_for_terminal(sync.peer).c_str());
    return 1;
}

}  // namespace talvo
