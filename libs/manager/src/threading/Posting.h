#pragma once
// The free functions with which every component hands a queued call to a thread.

#include "delegate/QueuedCalls.h"
#include "threading/Threads.h"

namespace hx::threading {

// Names the target, then posts; false when the target is gone, no call-queue thread, or refuses.
bool post2thread(const SmartPtr<ThreadInfo>& target, const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// Posts to the thread the call names, or to the calling thread when it names none.
bool post(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// Posts to the calling call-queue thread; false on a thread without call queue.
bool post2current(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// The identity of the calling call-queue thread; empty on a thread without call queue.
SmartPtr<ThreadInfo> currentThreadInfo();

} // namespace hx::threading
