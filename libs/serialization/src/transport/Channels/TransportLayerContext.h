#pragma once
// Binds a transport layer to its worker thread: the thread that made the layer, on which
// every request and event of its stack runs. Owned by the layer and made by its constructor;
// `post` may be called from any thread.

#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Threads.h"

#include <boost/function.hpp>

namespace sl {

class TransportLayerContext : public hx::SingleThreadPolicy {
public:
    // Bound to the calling thread.
    TransportLayerContext();
    ~TransportLayerContext() override;

    // Queues the call on the worker thread, also when called there (it then runs after the
    // current call has returned). Dropped without a report when the worker thread has ended
    // or is no call-queue thread. Always answers true.
    virtual bool post(const boost::function<void()>& call);

    const SmartPtr<hx::threading::ThreadInfo>& threadInfo() const { return mThreadInfo; }
    // Whether the calling thread is the worker thread.
    bool isWorkerThread() const;

private:
    SmartPtr<hx::threading::ThreadInfo> mThreadInfo;
};

} // namespace sl
