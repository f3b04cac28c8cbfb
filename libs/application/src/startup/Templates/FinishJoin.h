#pragma once
// Waits for all conditions of a finish policy: each condition opens a strand and closes it
// once through the callback it gets; after `arm` the join calls its done callback exactly
// once, on a later turn of the owner thread, when no strand is open. A strand that closes
// while others are still being registered cannot fire it early, and closing a strand twice
// counts once. Owner thread only: conditions that complete elsewhere post their close there.

#include <boost/function.hpp>

#include <memory>

namespace application::controller {

class FinishJoin {
public:
    using Done = boost::function<void()>;

    explicit FinishJoin(const Done& done);

    // A new open strand and the callback that closes it (safe after the join has gone).
    boost::function<void()> open();
    // Registration is complete; done follows once no strand is open.
    void arm();
    bool fired() const { return mState->fired; }

private:
    struct State {
        Done done;
        unsigned int open = 0;
        bool armed = false;
        bool fired = false;
    };
    static void tryFire(const std::shared_ptr<State>& state);

    std::shared_ptr<State> mState;
};

} // namespace application::controller
