#include "threading/Posting.h"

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

} // namespace hx::threading
