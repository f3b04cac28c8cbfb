#pragma once
// Hands out small, dense, non-negative ids and takes them back: the channel ids of the
// connectors (gConnectorIdManager). Ids come from blocks of 50 in rising order; a released
// id rests for the hold time before it is handed out again, ahead of any new one. Any thread;
// every operation takes the manager's own recursive lock.

#include "threading/Locks.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace sl {

class VectorIdManager : public hx::threading::Lockable {
public:
    static constexpr int cBlockSize = 50;

    // Ids 0 to initialIds-1 first.
    VectorIdManager(int initialIds, unsigned holdMs);

    int AllocateId();
    // An id that is not handed out (never, or released already) is ignored, so one id never
    // reaches two holders.
    void ReleaseId(int id);
    // Whether a holder has the id now, not released yet.
    bool isInUse(int id);

private:
    bool isHandedOut(int id) const;

    int mNextBlockStart;
    uint32_t mHoldMs;
    std::vector<int> mFreeIds;                     // a stack: taken from the back
    std::deque<std::pair<uint64_t, int>> mReleased; // (reusable from, id), in due order
    std::vector<bool> mHandedOut;                  // by id
};

} // namespace sl
