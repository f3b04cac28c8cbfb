#pragma once
// The process clock moved only by the test, so that the moments just before and just after a
// time-out stay apart whatever the test's own pace.

#include "time/TestClock.h"

namespace test_support {

struct FrozenClock {
    FrozenClock() { hx::time::test_clock::freeze(true); }
    ~FrozenClock() { hx::time::test_clock::freeze(false); }
    FrozenClock(const FrozenClock&) = delete;
    FrozenClock& operator=(const FrozenClock&) = delete;
};

} // namespace test_support
