#pragma once
// The free functions with which every component hands a queued call to a thread.

#include "delegate/QueuedCalls.h"
#include "threading/Threads.h"

namespace hx::threading {

class ThreadPoolBase;

// Names the target, then posts; false when the target is gone, no call-queue thread, or refuses.
bool post2thread(const SmartPtr<ThreadInfo>& target, const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// Posts to the thread the call names, or to the calling thread when it names none.
bool post(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// Posts to the calling call-queue thread; false on a thread without call queue.
bool post2current(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// The identity of the calling call-queue thread; empty on a thread without call queue.
SmartPtr<ThreadInfo> currentThreadInfo();
// Runs the call on the process-wide pool, created on demand; never refuses (a call waits for
// a free worker).
void post2pool(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
void post2pool(ThreadPoolBase* pool, const SmartPtr<delegate::Foo_w_ArgsBase>& call);

} // namespace hx::threading
