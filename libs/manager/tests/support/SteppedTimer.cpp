#include "support/SteppedTimer.h"

#include "time/TestClock.h"

namespace test_support {

using hx::time::LayerTimer;

SteppedTimer::SteppedTimer()
{
    hx::time::test_clock::freeze(true);
    hx::time::test_clock::advance(LayerTimer::kDefaultTickMs * 1000); // a previous tick time that is not 0
    LayerTimer::ReleaseSingleton();
    mTimer = new LayerTimer(LayerTimer::kDefaultTickMs, LayerTimer::TickSource::CallerTicks);
}

SteppedTimer::~SteppedTimer()
{
    LayerTimer::ReleaseSingleton();
    hx::time::test_clock::freeze(false);
}

void SteppedTimer::ticks(int n)
{
    for (int i = 0; i < n; ++i) {
        hx::time::test_clock::advance(mTimer->tickQs());
        mTimer->tick();
    }
}

} // namespace test_support
