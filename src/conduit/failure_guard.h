// The failure handlers of the conduit's entry points: nothing thrown inside the conduit may
// reach the HotSync Manager, which calls it through C linkage.
#pragma once

#include <exception>
#include <string>

#include "support/alert.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {

// Runs fn; an Anassertion_failure is shown as "Please report error message to
// Brenmoor:\n%s", an Anexception as an alert and a trace line, anything else like an
// assertion failure. True when fn ran to its end; otherwise the failure's message is left in
// *failure when it is given.
template <typename Fn>
bool run_guarded(Fn&& fn, std::string* failure = nullptr) {
    std::string message;
    try {
        fn();
        return true;
    } catch (const Anassertion_failure& e) {
        message = e.message;
        alert("Please report error message to Brenmoor:\n%s", e.message);
    } catch (const Anexception& e) {
        message = e.message;
        alert_text(e.message);
        trace_printf("%s\n", e.message);
    } catch (const std::exception& e) {
        message = e.what();
        alert("Please report error message to Brenmoor:\n%s", e.what());
    } catch (...) {
        message = "unknown failure";
        alert("Please report error message to Brenmoor:\n%s", "unknown failure");
    }
    if (failure != nullptr) {
        *failure = message;
    }
    return false;
}

}  // namespace talvo
