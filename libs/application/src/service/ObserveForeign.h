#pragma once
// Follows the distributed entry of an object that another process owns: subscribes to the
// entry under the requested address, makes the proxy from the entry's first content with the
// creator registered for its "$type", keeps the proxy and its state bits in step with every
// later content, and answers the finds that wait for the entry, in the order they asked.
// Created, cached and shut down by the distributed-object repository on its owner thread;
// every handler runs there, answers to finds are posted there. The proxy, once made, is kept
// for the observer's whole life; an answer that makes none fails the waiting finds and ends
// the subscription, so that each later find asks the store again.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DistributedDO_Base.h"
#include "middleware/common/KeyValueService.h"
#include "policies/CallPolicy.h"
#include "service/StoreWriteRetry.h"
#include "smart_ptr/AliveCheck.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <deque>
#include <string>
#include <utility>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;
class DomainObjectCreator;

class ObserveForeign : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    using FieldMap = ::service::KeyValueService::FieldMap;
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    // Takes the key-value service from the service repository and announces a change of it,
    // so that the subscription opens on the next turn of the thread's queue.
    ObserveForeign(DO_Repository* objects, ::service::ServiceRepository* services, DomainObjectCreator* creator,
                   const std::string& address);
    ~ObserveForeign() override;

    void awaitFindResult(const Found& success, const Failure& failure);
    void reportSuccess();
    void reportFailure(hx::ErrorID error);
    void clearFindResultObserver();
    // Opens the subscription unless one is open or nothing needs it (no proxy, no waiting
    // find); fails the waiting finds while the service does not work.
    void renewSubscription();
    void onObjectFoundOrChanged(const FieldMap& entry);
    void onObjectNotFoundOrDisconnected(hx::ErrorID error);
    void onObjectFound(const FieldMap& entry);
    void create(const std::string& typeWord);
    void deserialize(const FieldMap& entry);
    void shutdown();

    const SmartPtr<dm::DistributedDO_Base>& proxy() const { return mProxy; }
    const std::string& address() const { return mAddress; }

private:
    bool serviceWorks() const;
    // Ends the open subscription in the store and here.
    void closeSubscription();
    void clearState(uint32_t bits);
    void retrySubscription();

    std::deque<std::pair<Found, Failure>> mPendingFinds;
    SmartPtr<dm::DistributedDO_Base> mProxy;
    SmartPtr<::service::KeyValueService> mKeyValueService;
    std::string mAddress;
    ::service::ServiceRepository* mServices;
    DO_Repository* mObjects;
    DomainObjectCreator* mCreator;
    bool mSubscribing = false;
    // A proxy's subscription that timed out or whose first answer could not be read is asked
    // for again after a pause; the pause starts anew once a subscription has answered.
    StoreWriteRetry mSubscribeRetry{"distributed proxy subscription retry"};
    StoreWriteRetry::Push mSubscriptionAsked;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    hx::AliveCheck mAlive;
};

} // namespace application::service
