#pragma once
// How objects, views and states hold references to domain objects that arrive later and follow
// their changes: the member is exchanged and the receiver's change handler subscribed to the
// new object (delivered on the receiver's thread), or the member is set or cleared with one
// posted call of the handler. Also the failure callbacks that log a failed repository access.
// Static operations only, used on the receiver's thread.

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "domainmodel/values/Identity.h"
#include "log/FullLog.h"
#include "policies/CallPolicy.h"
#include "threading/Posting.h"

#include <boost/function.hpp>

#include <pthread.h>

#include <string>
#include <type_traits>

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

    // The same four operations as repository answers: a success or failure callback that
    // runs the operation on the receiver's thread (the thread that binds), while the receiver
    // keeps its connections; a later answer to a receiver that has cut them does nothing.
    template <class T, class R, class B>
    static boost::function<void(const SmartPtr<T>&)> bindExchangeAndSubscribeDO(SmartPtr<T>* member, R* receiver,
                                                                                 void (B::*onChange)())
    {
        return onReceiverThread<const SmartPtr<T>&>(receiver, onChange, [member, receiver, onChange](const SmartPtr<T>& found) {
            exchangeAndSubscribeDO(found, member, receiver, onChange);
        });
    }
    template <class T, class R, class B>
    static FailureCallback bindClearAndUnsubscribeDO(SmartPtr<T>* member, R* receiver, void (B::*onChange)())
    {
        return onReceiverThread<hx::ErrorID>(receiver, onChange, [member, receiver, onChange](hx::ErrorID error) {
            clearAndUnsubscribeDO(error, member, receiver, onChange);
        });
    }
    template <class T, class R, class B>
    static boost::function<void(const SmartPtr<T>&)> bindSetDO(SmartPtr<T>* member, R* receiver, void (B::*onChange)())
    {
        return onReceiverThread<const SmartPtr<T>&>(receiver, onChange, [member, receiver, onChange](const SmartPtr<T>& found) {
            setDO(found, member, receiver, onChange);
        });
    }
    template <class T, class R, class B>
    static FailureCallback bindClearDO(SmartPtr<T>* member, R* receiver, void (B::*onChange)())
    {
        return onReceiverThread<hx::ErrorID>(receiver, onChange, [member, receiver, onChange](hx::ErrorID error) {
            clearDO(error, member, receiver, onChange);
        });
    }

    // A lookup's failure callback that clears the reference first and then tells the owner,
    // which may ask again later.
    static FailureCallback clearedThen(const FailureCallback& clear, const FailureCallback& then)
    {
        return [clear, then](hx::ErrorID error) {
            clear(error);
            then(error);
        };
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
    // work(value) on the thread that binds, at once when called there and posted otherwise,
    // skipped once the receiver has cut its connections (the probe is a connection of it).
    template <class Arg, class R, class B, class Work>
    static boost::function<void(Arg)> onReceiverThread(R* receiver, void (B::*onChange)(), const Work& work)
    {
        hx::delegate::signal<void()> probe;
        probe.connect(receiver, onChange);
        const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
        return [probe, home, work](Arg value) {
            auto run = [probe, work, value = std::decay_t<Arg>(value)] {
                if (probe.hasConnectedSlots())
                    work(value);
            };
            if (!home || pthread_equal(home->GetSystemId(), pthread_self()))
                run();
            else
                hx::threading::post2thread(home, hx::delegate::makeFunctorBox(run));
        };
    }

    // The handler once from the current thread's queue, skipped once the receiver is gone.
    template <class R, class B> static void postChange(R* receiver, void (B::*onChange)())
    {
        hx::threading::post2current(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(receiver, onChange)));
    }
};

} // namespace application::dm
