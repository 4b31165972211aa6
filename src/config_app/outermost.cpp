/*
 * Runs a command and turns its failure into an alert and an exit code; nullopt means it ended
 * normally.
 */
#include "config_app/outermost.h"

#include <exception>

#include "base/bounded_format.h"
#include "config_app/guilib.h"
#include "support/alert.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {

// Being noexcept, it ends the program through std::terminate if fn throws a type not caught below.
std::optional<int> run_outermost(const std::function<void()>& fn) noexcept {
    char message[kTextBufferSize];
    try {
        fn();
        return std::nullopt;
    } catch (const Anexception& failure) {
        copy_bounded(message, sizeof message, failure.message);
    } catch (const Anassertion_failure& failure) {
        copy_bounded(message, sizeof message, failure.message);
        set_busy_cursor(false);
        alert("Please report error message to Brenmoor:\n%s", message);
        return kExitAssertion;
    } catch (const std::exception& failure) {
        copy_bounded(message, sizeof message, failure.what());
    }
    // Comes before the alert, which would otherwise wait for its answer under the busy cursor.
    set_busy_cursor(false);
    alert_text(message);
    trace_printf("%s\n", message);
    return kExitFailure;
}

}  // namespace talvo
