#pragma once
// Answers that come back on other threads, taken home: the callable made here may be called on
// any thread; it posts the call to the thread that made it, where the call runs only if the
// guard is still alive then. Owners keep a shared guard and drop it before they go.

#include "threading/Posting.h"

#include <functional>
#include <memory>

namespace hx::threading {

template <class Guard, class... Args>
std::function<void(Args...)> laterOnThisThread(const std::weak_ptr<Guard>& guard,
                                               const std::function<void(Args...)>& call)
{
    const SmartPtr<ThreadInfo> home = currentThreadInfo();
    return [guard, home, call](Args... args) {
        post2thread(home, delegate::makeFunctorBox([guard, call, args...] {
            if (guard.lock())
                call(args...);
        }));
    };
}

} // namespace hx::threading
