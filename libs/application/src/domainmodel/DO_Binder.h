#pragma once
// How objects, views and states hold references to domain objects that arrive later and follow
// their changes: the member is exchanged and the receiver's change handler subscribed to the
// new object (delivered on the receiver's thread), or the member is set or cleared with one
// posted call of the handler. Also the failure callbacks that log a failed repository access.
// Static operations only, used on the receiver's thread.

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "domainmodel/Identity.h"
#include "log/FullLog.h"
#include "policies/CallPolicy.h"
#include "threading/Posting.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class DO_Binder : public hx::SingleThreadPolicy {
public:
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    // Keeps *member equal to found and the receiver subscribed to its changes; the new object
    // announces itself once more. An empty found calls onChange at once and once more posted.
    template <class T, class R, class B>
    static void exchangeAndSubscribeDO(const SmartPtr<T>& found, SmartPtr<T>* member, R* receiver, void (B::*onChange)())
    {
        if (member->get() == found.get())
            return;
        if (*member)
            (*member)->getChangeEvent().disconnect(receiver);
        *member = found;
        if (*member) {
            (*member)->getChangeEvent().connect(receiver, onChange, hx::threading::currentThreadInfo());
            (*member)->notifyChange();
            return;
        }
        (receiver->*onChange)();
        postChange(receiver, onChange);
    }

    template <class T, class R, class B>
    static void clearAndUnsubscribeDO(hx::ErrorID, SmartPtr<T>* member, R* receiver, void (B::*onChange)())
    {
        exchangeAndSubscribeDO(SmartPtr<T>(), member, receiver, onChange);
    }

    // Takes found without a subscription; one posted onChange when the member changed.
    template <class T, class R, class B>
    static void setDO(const SmartPtr<T>& found, SmartPtr<T>* member, R* receiver, void (B::*onChange)())
    {
        if (member->get() == found.get())
            return;
        *member = found;
        postChange(receiver, onChange);
    }

    template <class T, class R, class B>
    static void clearDO(hx::ErrorID, SmartPtr<T>* member, R* receiver, void (B::*onChange)())
    {
        if (!*member)
            return;
        *member = SmartPtr<T>();
        postChange(receiver, onChange);
    }

    static std::string formatOutput(const Identity& identity, const std::string& method);
    // One error record: the text and the error's name; then failure(error) when set.
    static void logError(hx::ErrorID error, std::string& text, const FailureCallback& failure);
    // No record; failure(error) when set.
    static void logWarning(hx::ErrorID error, std::string& text, const FailureCallback& failure);
    static FailureCallback bindLogError(const Identity& identity, const std::string& method,
                                        const FailureCallback& failure);
    static FailureCallback bindLogWarning(const Identity& identity, const std::string& method,
                                          const FailureCallback& failure);

private:
    // The handler once from the current thread's queue, skipped once the receiver is gone.
    template <class R, class B> static void postChange(R* receiver, void (B::*onChange)())
    {
        hx::threading::post2current(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(receiver, onChange)));
    }
};

} // namespace application::dm
