#pragma once
// A right to run that the single-instance guard refused while no other instance holds it: its
// lock folder or lock file could not be made, opened or locked. No other instance then runs to
// take over, so the refusal is an error of this run, told in the log and on standard error,
// where the guard's own answer (100587) would end the run as quietly as a second start. Main
// thread.

#include "ErrorID.h"

#include <iostream>

namespace service {
class ProcessRightToLifeObserver;
}

namespace application::controller {

class LockFailure {
public:
    // hx_CouldNotCreateFile when the guard's last try could not take the lock for another
    // reason than another holder, after the log and errors say why; else 0, and nothing is said.
    static hx::ErrorID report(const ::service::ProcessRightToLifeObserver* guard, std::ostream& errors = std::cerr);
};

} // namespace application::controller
