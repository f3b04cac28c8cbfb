#pragma once
// Answers that come back on other threads, taken home: the callable made here may be called on
// any thread; it posts the call to the thread that made it, where the call runs only if the
// guard is still alive then. Owners keep a shared guard and drop it before they go.

#include "threading/Posting.h"

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::threading {

template <class Guard, class... Args>
std::function<void(Args...)> laterOnThisThread(const std::weak_ptr<Guard>& guard,
                                               const std::function<void(Args...)>& call)
{
    const SmartPtr<ThreadInfo> home = currentThreadInfo();
    return [guard, home, call](Args... args) {
        // The arguments are copied once, not with every copy of the posted call: answers may
        // be large texts.
        const auto held = std::make_shared<std::tuple<std::decay_t<Args>...>>(std::forward<Args>(args)...);
        post2thread(home, delegate::makeFunctorBox([guard, call, held] {
            if (guard.lock())
                std::apply(call, std::move(*held));
        }));
    };
}

} // namespace hx::threading
