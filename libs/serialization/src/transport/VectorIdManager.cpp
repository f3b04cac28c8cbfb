#include "transport/VectorIdManager.h"

#include "time/Clock.h"

namespace sl {

VectorIdManager::VectorIdManager(int initialIds, unsigned holdMs) : mNextBlockStart(initialIds), mHoldMs(holdMs)
{
    for (int id = initialIds - 1; id >= 0; --id)
        mFreeIds.push_back(id);
}

int VectorIdManager::AllocateId()
{
    hx::threading::LockableGuard guard(this);
    int id;
    if (!mReleased.empty() && mReleased.front().first < hx::time::time_ms()) {
        id = mReleased.front().second;
        mReleased.pop_front();
    } else {
        if (mFreeIds.empty()) {
            for (int next = mNextBlockStart + cBlockSize - 1; next >= mNextBlockStart; --next)
                mFreeIds.push_back(next);
            mNextBlockStart += cBlockSize;
        }
        id = mFreeIds.back();
        mFreeIds.pop_back();
    }
    if (static_cast<size_t>(id) >= mHandedOut.size())
        mHandedOut.resize(static_cast<size_t>(id) + 1, false);
    mHandedOut[static_cast<size_t>(id)] = true;
    return id;
}

void VectorIdManager::ReleaseId(int id)
{
    hx::threading::LockableGuard guard(this);
    if (!isHandedOut(id))
        return;
    mHandedOut[static_cast<size_t>(id)] = false;
    mReleased.emplace_back(hx::time::time_ms() + mHoldMs, id);
}

bool VectorIdManager::isInUse(int id)
{
    hx::threading::LockableGuard guard(this);
    return isHandedOut(id);
}

bool VectorIdManager::isHandedOut(int id) const
{
    return id >= 0 && static_cast<size_t>(id) < mHandedOut.size() && mHandedOut[static_cast<size_t>(id)];
}

} // namespace sl
