#include "clipboard/ClipboardLCI.h"

#include "threading/Threads.h"

namespace service {

namespace {
// The wait code of the pending-operation event.
constexpr int32_t cPendingOperationsDone = 1;
} // namespace

ClipboardLCI::ClipboardLCI() : mPendingOperations(new hx::threading::CountableEvent(cPendingOperationsDone)) {}

ClipboardLCI::~ClipboardLCI()
{
    while (mPendingOperations->getCount() != 0)
        hx::threading::WaitForObjectEx(mPendingOperations, hx::threading::kInfinite);
}

bool ClipboardLCI::hasPendingOperations() const
{
    return mPendingOperations->getCount() != 0;
}

void ClipboardLCI::registerEvents(IClipboardEvent* listener)
{
    hx::threading::LockableGuard guard(&mListeners);
    mListeners.insert(listener);
}

void ClipboardLCI::unregisterEvents(IClipboardEvent* listener)
{
    hx::threading::LockableGuard guard(&mListeners);
    mListeners.erase(listener);
}

void ClipboardLCI::notifyListeners(const std::function<void(IClipboardEvent&)>& event)
{
    hx::threading::LockableGuard guard(&mListeners);
    // A copy, so that a listener may leave or join during the walk.
    const std::set<IClipboardEvent*> listeners = mListeners;
    for (IClipboardEvent* listener : listeners)
        event(*listener);
}

} // namespace service
