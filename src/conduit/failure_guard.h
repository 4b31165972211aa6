// The failure handlers of the conduit's entry points: nothing thrown inside the conduit may
// reach the HotSync Manager, which calls it through C linkage.
#pragma once

#include <exception>

#include "support/alert.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {

// Runs fn; an Anassertion_failure is shown as "Please report error message to
// Brenmoor:\n%s", an Anexception as an alert and a trace line, anything else like an
// assertion failure. True when fn ran to its end.
template <typename Fn>
bool run_guarded(Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const Anassertion_failure& failure) {
        alert("Please report error message to Brenmoor:\n%s", failure.message);
    } catch (const Anexception& failure) {
        alert_text(failure.message);
        trace_printf("%s\n", failure.message);
    } catch (const std::exception& failure) {
        alert("Please report error message to Brenmoor:\n%s", failure.what());
    } catch (...) {
        alert("Please report error message to Brenmoor:\n%s", "unknown failure");
    }
    return false;
}

}  // namespace talvo
