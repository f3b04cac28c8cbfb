#include "threading/Posting.h"

#include "threading/ThreadPool.h"

namespace hx::threading {

bool post2thread(const SmartPtr<ThreadInfo>& target, const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
    if (!call)
        return false;
    call->setThreadContext(target);
    return ThreadObj::post2thread(call).second;
}

bool post(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
    return ThreadObj::post2thread(call).second;
}

bool post2current(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
    ThreadObj* self = ThreadObj::currentThreadObj();
    return self && self->post(call).second;
}

SmartPtr<ThreadInfo> currentThreadInfo()
{
    ThreadObj* self = ThreadObj::currentThreadObj();
    return self ? self->GetThreadInfo() : SmartPtr<ThreadInfo>();
}

void post2pool(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
    post2pool(ThreadPool::GetDynamicSingletonPtr(ThreadPool::kMaximumWorkers), call);
}

void post2pool(ThreadPoolBase* pool, const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
    pool->post(call);
}

} // namespace hx::threading
