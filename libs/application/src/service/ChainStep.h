#pragma once
// The link between two steps of a composite operation: the success callback of the preceding
// step runs the receiver's next member step with the found object taken as the class that
// step expects (empty when the object is of another class) and the caller's two callbacks. The
// step is reached through a signal connected to the receiver without a target thread, so it
// runs on the thread that delivers the preceding answer, and not at all once the receiver has
// cut its connections (its destruction does).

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
    return [bound](const SmartPtr<dm::DomainObject>& found) { bound(SmartPtr<In>(dynamic_cast<In*>(found.get()))); };
}

} // namespace application::service
