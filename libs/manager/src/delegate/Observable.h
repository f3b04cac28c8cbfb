#pragma once
// The base of everything that announces its own changes. notifyChange does not emit at once:
// it posts one emission of the change signal to the calling thread's queue and folds further
// changes on that thread into it until it has run.

#include "delegate/Signals.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>

namespace hx::delegate {

class Observable {
public:
    Observable();
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    // Pending deferred notifications find the object gone.
    virtual ~Observable();

    // Called on a call-queue thread; overrides add their work and call this one.
    virtual void notifyChange();
    // Announces the change one queue turn later, and only if the object still exists then.
    virtual void postNotifyChange();

    signal<void()>& getChangeEvent() { return mChangeEvent; }

private:
    signal<void()> mChangeEvent;
    int64_t mLastQueuePosition = -1;
    threading::ThreadObj* mLastNotifyingThread = nullptr;
    boost::shared_ptr<bool> mLifeToken;
};

// The delivery step of postNotifyChange.
void deliverNotifyChange(Observable* object, const boost::weak_ptr<bool>& lifeToken);

} // namespace hx::delegate
