#pragma once
// The links between the steps of a composite operation. The success callback of the preceding
// step runs the receiver's next member step with what it found and the caller's two callbacks.
// The step is reached through a signal connected to the receiver without a target thread, so
// it runs on the thread that delivers the preceding answer, and not at all once the receiver
// has cut its connections (its destruction does). A found object of a class other than the one
// the step expects ends the chain with sl_WrongType, called directly.

#include "ErrorID.h"
#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"
#include "domainmodel/DomainObject.h"

#include <boost/function.hpp>

namespace application::service {

template <class Receiver, class In, class Out, class Failure>
boost::function<void(const SmartPtr<dm::DomainObject>&)>
chainStep(Receiver* receiver, void (Receiver::*step)(const SmartPtr<In>&, const Out&, const Failure&),
          const Out& success, const Failure& failure)
{
    hx::delegate::signal<void(const SmartPtr<In>&, const Out&, const Failure&)> slot;
    slot.connect(receiver, step);
    const auto bound = hx::delegate::makeABind(slot, success, failure);
    return [bound, failure](const SmartPtr<dm::DomainObject>& found) {
        SmartPtr<In> typed(dynamic_cast<In*>(found.get()));
        if (found && !typed) {
            if (!failure.empty())
                failure(hx::sl_WrongType);
            return;
        }
        bound(typed);
    };
}

// The same after a step that answers a list (and has no failure of its own).
template <class Receiver, class List, class Out, class Failure>
boost::function<void(const SmartPtr<List>&)>
chainListStep(Receiver* receiver, void (Receiver::*step)(const SmartPtr<List>&, const Out&, const Failure&),
              const Out& success, const Failure& failure)
{
    hx::delegate::signal<void(const SmartPtr<List>&, const Out&, const Failure&)> slot;
    slot.connect(receiver, step);
    return hx::delegate::makeABind(slot, success, failure);
}

} // namespace application::service
