#include "startup/Templates/FinishJoin.h"

#include "threading/Posting.h"

namespace application::controller {

FinishJoin::FinishJoin(const Done& done) : mState(std::make_shared<State>())
{
    mState->done = done;
}

boost::function<void()> FinishJoin::open()
{
    ++mState->open;
    const std::weak_ptr<State> weak = mState;
    auto closed = std::make_shared<bool>(false);
    return [weak, closed] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || *closed)
            return;
        *closed = true;
        --state->open;
        tryFire(state);
    };
}

void FinishJoin::arm()
{
    mState->armed = true;
    tryFire(mState);
}

void FinishJoin::tryFire(const std::shared_ptr<State>& state)
{
    if (!state->armed || state->open != 0 || state->fired)
        return;
    state->fired = true;
    const std::weak_ptr<State> weak = state;
    hx::threading::post2current(hx::delegate::makeFunctorBox([weak] {
        if (const std::shared_ptr<State> alive = weak.lock())
            if (alive->done)
                alive->done();
    }));
}

} // namespace application::controller
