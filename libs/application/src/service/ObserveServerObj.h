#pragma once
// Keeps one server object in step with its record in the key-value store: writes the type
// word and version of a new record, subscribes to the record (with or without lock code),
// makes the object from the first answer with the creator of the record's "$type", answers
// the callers waiting for it, merges every later answer, and pushes the object's local
// changes back, each key by the call its lifecycle asks for. Every change of the key-value
// service's connection resubscribes and pushes the expiring keys again, after a reconnect only
// once the new subscription has shown that the record still exists.
// Made and held by the server-object repository, one per identity; lives on the main thread
// with its object and the key-value service. Store answers come back through thread-affine
// proxies; waiters are answered by posted calls, never inside an observer operation.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/ServerDO.h"
#include "middleware/common/KeyValueService.h"
#include "policies/CallPolicy.h"
#include "service/StoreWriteRetry.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;
class DomainObjectCreator;

class ObserveServerObj : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    using Configure = boost::function<void(const SmartPtr<dm::ServerDO>&)>;
    using Success = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Record = ::service::KeyValueService::FieldMap;

    // One waiting caller; its answers are posted to the current thread's queue.
    struct ResultHandler {
        Configure configure;
        Success success;
        Failure failure;
        void postSuccess(const SmartPtr<dm::DomainObject>& object) const;
        void postFailed(hx::ErrorID error) const;
    };

    // The placeholder type word of an observer made by a find.
    static const char* const cUnknownType;

    // For finds: the type word is not known until the record answers.
    ObserveServerObj(DO_Repository* objects, ::service::ServiceRepository* services, DomainObjectCreator* creator,
                     const std::string& identityKey);
    // For creations: writes typeWord and its creator's version.
    ObserveServerObj(DO_Repository* objects, ::service::ServiceRepository* services, DomainObjectCreator* creator,
                     const std::string& typeWord, const std::string& identityKey);
    ~ObserveServerObj() override;

    void awaitFindResult(const Success& success, const Failure& failure);
    void awaitCreateResult(const Configure& configure, const Success& success, const Failure& failure);
    // A creation that meets an observer made by a find writes this type word and its version.
    void adoptTypeWord(const std::string& typeWord);
    // Writes "$type" and "$version"; the subscription follows separately.
    void createOnServer(const std::string& lockCode);
    void setLockCode(const std::string& lockCode) { mLockCode = lockCode; }
    // Opens the subscription unless one is open; fails the waiters while disconnected or removed.
    void resubscribeServerObjChanges();
    // The record was removed here: no more pushes or subscriptions; an object turns stale.
    void markRemoved();
    // The end of the cache: the object, if any, hears onShutdownBegin.
    void shutdown();

    const SmartPtr<dm::ServerDO>& object() const { return mObject; }
    const std::string& identityKey() const { return mIdentityKey; }
    const std::string& typeWord() const { return mTypeWord; }
    bool subscribed() const { return mSubscribed; }
    bool removed() const { return mRemoved; }

private:
    void onObjectOnServerFoundOrChanged(const Record& record);
    void onObjectOnServerFound(const Record& record);
    void onObjectOnServerChanged(const Record& record);
    void restoreExpiringKeys(const Record& record);
    void onObjectNotFoundOrDisconnected(hx::ErrorID error);
    void onSubscriptionFailed(hx::ErrorID error, uint32_t subscription);
    void onObjectCreated() {}
    void onObjectNotCreatedOrDisconnected(hx::ErrorID error);

    bool create(const std::string& typeWord);
    void applyCustomConfiguration();
    void subscribeLocalObjChanges();
    void deserialize(const Record& record);
    void unsubscribeWhenReadOnce();
    // Ends the open subscription in the store and here.
    void closeSubscription();

    void tryPushToStore() { _tryPushToStore(false); }
    void forcePushExpiringKeysAndResubscribe();
    // force: the expiring keys are written again; registerAgain: their registration for removal
    // at log-off goes out again, also when none is left.
    void _tryPushToStore(bool force, bool registerAgain = false);
    void registrationTaken(const StoreWriteRetry::Push& push) { mPushRetry.taken(push); }
    void updateAtStoreSuccess(uint32_t number, const StoreWriteRetry::Push& push);
    // rewrite: the failed call rewrote the expiring keys; registration: it registered them.
    void updateAtStoreFailed(hx::ErrorID error, uint32_t number, bool rewrite, bool registration);
    void retryPush();
    void retrySubscription();

    bool kvWorking() const { return mKeyValues && mKeyValues->isWorking(); }
    void reportSuccess(std::vector<ResultHandler>& waiters);
    void reportFailure(std::vector<ResultHandler>& waiters, hx::ErrorID error);
    void failAllWaiters(hx::ErrorID error);
    // Not subscribed any more; the object, if any, is no longer current.
    void dropSubscription();

    std::vector<ResultHandler> mFindWaiters;
    std::vector<ResultHandler> mCreateWaiters;
    SmartPtr<dm::ServerDO> mObject;
    SmartPtr<::service::KeyValueService> mKeyValues;
    std::string mIdentityKey;
    std::string mLockCode;
    std::string mTypeWord;
    std::string mVersion;
    ::service::ServiceRepository* mServices;
    DO_Repository* mObjects;
    DomainObjectCreator* mCreator;
    bool mSubscribed = false;
    bool mRemoved = false;
    // A reconnect's subscription is open: its first live answer writes the expiring keys again.
    bool mRestoreExpiringKeys = false;
    // Counts subscription requests: a failure of an earlier one must not end the current one.
    uint32_t mSubscription = 0;
    StoreWriteRetry mPushRetry{"server object push retry"};
    // A timed-out call rewrote the expiring keys, or registered them: the retry sends that again.
    bool mRetryRewrite = false;
    bool mRetryRegistration = false;
    // A live object's subscription that timed out or whose first answer could not be read is
    // asked for again after a pause; the pause starts anew once a subscription has answered.
    StoreWriteRetry mSubscribeRetry{"server object subscription retry"};
    StoreWriteRetry::Push mSubscriptionAsked;
};

} // namespace application::service
