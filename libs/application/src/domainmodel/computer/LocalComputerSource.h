#pragma once
// This computer as the processes on it see it, as far as the Rareri-Doza set-up and the
// automatic update need it: the computer's server record once the computer has one, and a
// change announcement when that happens. Implemented by whoever keeps the local computer;
// processes without one never see a record. Owner thread (the main thread) only.

#include "delegate/Observable.h"
#include "smart_ptr/SmartPtr.h"

namespace application::dm {

class Computer;

class LocalComputerSource : public hx::smart_ptr::Obj, public hx::delegate::Observable {
public:
    ~LocalComputerSource() override = default;
    // Empty until the computer's record is there.
    virtual SmartPtr<Computer> computer() const = 0;
};

} // namespace application::dm
