#pragma once
// The process's timer for one test, driven tick by tick by the test thread on a frozen
// process clock that moves one tick (16 ms) before each tick.

#include "time/LayerTimer.h"

namespace test_support {

class SteppedTimer {
public:
    // Replaces any timer singleton of an earlier test.
    SteppedTimer();
    ~SteppedTimer();
    SteppedTimer(const SteppedTimer&) = delete;
    SteppedTimer& operator=(const SteppedTimer&) = delete;

    hx::time::LayerTimer& timer() { return *mTimer; }
    // Lets n ticks pass.
    void ticks(int n);

private:
    hx::time::LayerTimer* mTimer;
};

// A base listed before a fixture's other bases, so that everything the fixture starts runs on
// a caller-ticked timer: the users re-read their operating-system session once a second, and a
// test that switches the one fake system's session between users must not see those reads.
struct WithSteppedTimer {
    SteppedTimer steppedTimer;
};

} // namespace test_support
