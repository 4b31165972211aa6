/*
 * Creates the shared state at its first use; a reset assigns fresh values to the same object, so
 * references to it stay valid.
 */
#include "conduit/conduit_state.h"

namespace talvo {

ConduitState& conduit_state() {
    static ConduitState state;
    return state;
}

void reset_conduit_state() {
    conduit_state() = ConduitState();
}

}  // namespace talvo
