#include "service/ObserveServerObj.h"

#include "delegate/QueuedCalls.h"
#include "service/DistributedEntry.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

namespace application::service {

const char* const ObserveServerObj::cUnknownType = "unknown";

namespace {

std::string fieldOf(const ObserveServerObj::Record& record, const std::string& key)
{
    auto found = record.find(key);
    return found == record.end() ? std::string() : found->second;
}

} // namespace

void ObserveServerObj::ResultHandler::postSuccess(const SmartPtr<dm::DomainObject>& object) const
{
    if (success)
        hx::threading::post2current(hx::delegate::makeFunctorBox([call = success, object] { call(object); }));
}

void ObserveServerObj::ResultHandler::postFailed(hx::ErrorID error) const
{
    if (failure)
        hx::threading::post2current(hx::delegate::makeFunctorBox([call = failure, error] { call(error); }));
}

ObserveServerObj::ObserveServerObj(DO_Repository* objects, ::service::ServiceRepository* services,
                                   DomainObjectCreator* creator, const std::string& identityKey)
    : mIdentityKey(identityKey), mTypeWord(cUnknownType), mServices(services), mObjects(objects), mCreator(creator)
{
    if (mServices)
        mKeyValues = mServices->instance<::service::KeyValueService>();
}

ObserveServerObj::ObserveServerObj(DO_Repository* objects, ::service::ServiceRepository* services,
                                   DomainObjectCreator* creator, const std::string& typeWord,
                                   const std::string& identityKey)
    : ObserveServerObj(objects, services, creator, identityKey)
{
    adoptTypeWord(typeWord);
}

ObserveServerObj::~ObserveServerObj()
{
    disconnect_all();
}

void ObserveServerObj::awaitFindResult(const Success& success, const Failure& failure)
{
    mFindWaiters.push_back({Configure(), success, failure});
}

void ObserveServerObj::awaitCreateResult(const Configure& configure, const Success& success, const Failure& failure)
{
    mCreateWaiters.push_back({configure, success, failure});
}

void ObserveServerObj::adoptTypeWord(const std::string& typeWord)
{
    mTypeWord = typeWord;
    mVersion.clear();
    if (!mCreator)
        return;
    auto found = mCreator->creators.find(typeWord);
    if (found != mCreator->creators.end())
        mVersion = found->second->getVersion();
}

void ObserveServerObj::createOnServer(const std::string& lockCode)
{
    if (!kvWorking()) {
        failAllWaiters(hx::sl_ConnectionClosed);
        return;
    }
    // A removed observer writes nothing: its creators are told 100417 and no record that
    // was just removed comes back.
    if (mRemoved)
        return;
    mKeyValues->combine_w_lockCode(mIdentityKey, lockCode, Record{{cType, mTypeWord}, {cVersion, mVersion}},
                                   threadAffineCall(this, &ObserveServerObj::onObjectCreated),
                                   threadAffineCall(this, &ObserveServerObj::onObjectNotCreatedOrDisconnected));
}

void ObserveServerObj::onObjectNotCreatedOrDisconnected(hx::ErrorID error)
{
    if (mObject) {
        dropSubscription();
        return;
    }
    failAllWaiters(error);
}

void ObserveServerObj::resubscribeServerObjChanges()
{
    if (!kvWorking() || mRemoved) {
        dropSubscription();
        failAllWaiters(mRemoved && kvWorking() ? hx::dl_KeyRemoved : hx::sl_ConnectionClosed);
        return;
    }
    if (mSubscribed)
        return;
    mSubscribed = true;
    mSubscriptionAsked = StoreWriteRetry::push(1);
    const uint32_t subscription = ++mSubscription;
    const auto onRecord = threadAffineCall(this, &ObserveServerObj::onObjectOnServerFoundOrChanged);
    const Failure onFailure =
        hx::delegate::makeABind(threadAffineCall(this, &ObserveServerObj::onSubscriptionFailed), subscription);
    if (mLockCode.empty())
        mKeyValues->subscribe(mIdentityKey, onRecord, onFailure);
    else
        mKeyValues->subscribe_w_lockCode(mIdentityKey, mLockCode, onRecord, onFailure);
}

void ObserveServerObj::markRemoved()
{
    mRemoved = true;
    mRestoreExpiringKeys = false;
    if (mObject) {
        mObject->removeState(dm::ServerDO::cCurrent);
        mObject->removeState(dm::ServerDO::cOnServer);
    }
}

void ObserveServerObj::shutdown()
{
    if (mObject)
        mObject->onShutdownBegin();
}

void ObserveServerObj::onObjectOnServerFoundOrChanged(const Record& record)
{
    if (mSubscriptionAsked) {
        mSubscribeRetry.taken(mSubscriptionAsked);
        mSubscriptionAsked.reset();
    }
    if (!mObject) {
        onObjectOnServerFound(record);
        return;
    }
    // A live record always carries its type word; an answer without one is the empty record
    // of a key that no longer exists, and merging it would empty the object silently.
    if (!record.count(cType)) {
        onObjectNotFoundOrDisconnected(hx::dl_KeyRemoved);
        return;
    }
    onObjectOnServerChanged(record);
}

void ObserveServerObj::onObjectOnServerFound(const Record& record)
{
    if (create(fieldOf(record, cType))) {
        applyCustomConfiguration();
        if (mKeyValues)
            mKeyValues->getChangeEvent().connect(this, &ObserveServerObj::forcePushExpiringKeysAndResubscribe);
        subscribeLocalObjChanges();
        deserialize(record);
        mObject->onCreationDone();
    }
    if (!mObject) {
        // A find that joins before the repository has let this observer go must ask the store
        // again, or it would wait for a record that may never come. The subscription is closed
        // first, so that its new request is the only open one of this record on the connection.
        closeSubscription();
        failAllWaiters(hx::sl_UnknownType);
        return;
    }
    mObject->addState(dm::ServerDO::cCurrent | dm::ServerDO::cOnServer);
    _tryPushToStore(false);
    reportSuccess(mFindWaiters);
    reportSuccess(mCreateWaiters);
    unsubscribeWhenReadOnce();
}

void ObserveServerObj::onObjectOnServerChanged(const Record& record)
{
    mObject->addState(dm::ServerDO::cCurrent | dm::ServerDO::cOnServer);
    if (mRestoreExpiringKeys)
        restoreExpiringKeys(record);
    else
        deserialize(record);
    unsubscribeWhenReadOnce();
}

// The first answer after a reconnect lacks the keys the server dropped when the lost connection
// logged this client off. They go out again now, and the answer is read as the record will be
// once they are back, or the object would lose them (and its readers would see them gone) until
// the store's next answer.
void ObserveServerObj::restoreExpiringKeys(const Record& record)
{
    mRestoreExpiringKeys = false;
    dm::ServerDO::Values expiring;
    dm::ServerDO::Keys names;
    mObject->appendExpiringKeyValues(&expiring, &names);
    _tryPushToStore(true);
    Record restored(record);
    for (const auto& [key, value] : expiring)
        restored[key] = value;
    deserialize(restored);
}

bool ObserveServerObj::create(const std::string& typeWord)
{
    if (!mCreator || !mCreator->creators.count(typeWord))
        return false;
    SmartPtr<dm::DomainObject> made = mCreator->create(typeWord);
    auto* record = dynamic_cast<dm::ServerDO*>(made.get());
    if (!record)
        return false;
    mObject = SmartPtr<dm::ServerDO>(record);
    mObject->bind(mServices, mObjects, mIdentityKey);
    return true;
}

void ObserveServerObj::applyCustomConfiguration()
{
    if (!mCreateWaiters.empty() && mCreateWaiters.front().configure)
        mCreateWaiters.front().configure(mObject);
}

void ObserveServerObj::subscribeLocalObjChanges()
{
    mObject->getChangeEvent().connect(this, &ObserveServerObj::tryPushToStore);
}

void ObserveServerObj::deserialize(const Record& record)
{
    Record values;
    for (const auto& [key, value] : record)
        if (key.find(cPrivatePrefix) != 0)
            values.emplace_hint(values.end(), key, value);
    mObject->combine(values, fieldOf(record, cVersion));
}

void ObserveServerObj::unsubscribeWhenReadOnce()
{
    if (mObject->subscribingServerChanges() || !mKeyValues)
        return;
    mKeyValues->unsubscribe(mIdentityKey, ::service::KeyValueService::Done(),
                            threadAffineCall(this, &ObserveServerObj::onObjectNotFoundOrDisconnected));
}

void ObserveServerObj::closeSubscription()
{
    mSubscribed = false;
    // Whether the store still knew the subscription does not matter: none is wanted now.
    if (mKeyValues)
        mKeyValues->unsubscribe(mIdentityKey, ::service::KeyValueService::Done(), Failure());
}

void ObserveServerObj::onSubscriptionFailed(hx::ErrorID error, uint32_t subscription)
{
    // The end of a subscription that a newer one replaced (the connection went in between)
    // says nothing about the current one, unless the record itself is gone.
    if (subscription != mSubscription && error != hx::dl_KeyRemoved)
        return;
    onObjectNotFoundOrDisconnected(error);
    // Nothing else subscribes a live object again before the next connection change: until then
    // its readers would see it stale (a case window's chat entry disabled) and miss others'
    // changes. A store that timed out or sent an unreadable record may answer a moment later.
    if (mObject && !mRemoved && storeMayAnswerLater(error))
        mSubscribeRetry.arm(threadAffineCall(this, &ObserveServerObj::retrySubscription));
}

// A connection change meanwhile has subscribed again by itself, or there is no connection to
// subscribe on; its own subscription's failure arms the next retry.
void ObserveServerObj::retrySubscription()
{
    mSubscribeRetry.fired();
    if (mObject && !mRemoved && !mSubscribed && kvWorking())
        resubscribeServerObjChanges();
}

void ObserveServerObj::onObjectNotFoundOrDisconnected(hx::ErrorID error)
{
    if (mObject && error == hx::dl_KeyRemoved) {
        markRemoved();
        return;
    }
    // A reconnect's subscription that failed says nothing of the record being gone: what waited
    // for its answer goes out as before.
    if (mRestoreExpiringKeys) {
        mRestoreExpiringKeys = false;
        _tryPushToStore(true);
    }
    dropSubscription();
    if (!mObject)
        failAllWaiters(error);
}

// A subscription opened anew (the connection came back) asks whether the record still exists
// before anything is written into it: a record removed meanwhile on purpose, a case archived
// while this client was away, would otherwise be made again by the rewrite of its expiring keys.
// Those keys follow its first answer instead.
void ObserveServerObj::forcePushExpiringKeysAndResubscribe()
{
    if (mObject && !mRemoved && !mSubscribed && kvWorking())
        mRestoreExpiringKeys = true;
    else
        _tryPushToStore(true);
    resubscribeServerObjChanges();
}

void ObserveServerObj::_tryPushToStore(bool force, bool registerAgain)
{
    if (!mObject)
        return;
    if (!kvWorking() || mRemoved) {
        // Nothing goes out now; whoever waits for these changes to be stored hears so.
        if (mObject->changesNotYetSent())
            mObject->onPushAnswered(mRemoved ? hx::dl_KeyRemoved : hx::sl_NotConnectedToServer);
        return;
    }
    // Not before the reconnect's subscription has answered: the changes go out with its answer.
    if (mRestoreExpiringKeys)
        return;
    dm::ServerDO::Values values;
    dm::ServerDO::Keys erased, lifecycleChanged, expiring;
    if (mObject->changesNotYetSent())
        mObject->appendPendingTransactions(&values, &erased, &lifecycleChanged);
    if (force) {
        mObject->appendExpiringKeyValues(&values, &expiring);
    } else if (registerAgain || !lifecycleChanged.empty()) {
        dm::ServerDO::Values unused;
        mObject->appendExpiringKeyValues(&unused, &expiring);
    }
    const uint32_t pushed = mObject->pushedTransaction();
    const uint32_t current = mObject->currentTransaction();
    const bool registers = registerAgain || !expiring.empty() || !lifecycleChanged.empty();
    // The rewrite of the expiring keys and their registration for removal at log-off are no
    // pending changes: a retry of such a push has to send again the one that timed out, and
    // only that one, a rewrite with its registration: each rewrite sends the record to every
    // follower again.
    const auto onFailure = [this, pushed](bool rewrite, bool registration) {
        return hx::delegate::makeABind(threadAffineCall(this, &ObserveServerObj::updateAtStoreFailed), pushed,
                                       rewrite, registration);
    };
    // A lifecycle change always registers the expiring keys anew, also when none is left: the
    // registration replaces the earlier one, which would otherwise still remove a key that
    // has become persistent when this client logs off.
    const bool writes = !values.empty() || !erased.empty();
    const StoreWriteRetry::Push push = StoreWriteRetry::push(int(registers) + int(writes));
    if (registers)
        mKeyValues->combine_and_rm_after_logoff(
            mIdentityKey, mLockCode, Record(), expiring,
            hx::delegate::makeABind(threadAffineCall(this, &ObserveServerObj::registrationTaken), push),
            onFailure(false, true));
    if (writes) {
        const ::service::KeyValueService::Done onSuccess =
            hx::delegate::makeABind(threadAffineCall(this, &ObserveServerObj::updateAtStoreSuccess), current, push);
        if (!mLockCode.empty() || !erased.empty())
            mKeyValues->combine_and_rm_w_lockCode(mIdentityKey, mLockCode, values, erased, onSuccess,
                                                  onFailure(force, false));
        else
            mKeyValues->combine(mIdentityKey, values, onSuccess, onFailure(force, false));
    }
    mObject->setPushedTransaction(current);
}

void ObserveServerObj::updateAtStoreSuccess(uint32_t number, const StoreWriteRetry::Push& push)
{
    mPushRetry.taken(push);
    if (!mObject)
        return;
    mObject->clearTransactions(number);
    mObject->onPushAnswered(hx::ErrorID(0));
}

void ObserveServerObj::updateAtStoreFailed(hx::ErrorID error, uint32_t number, bool rewrite, bool registration)
{
    if (!mObject)
        return;
    mObject->setPushedTransaction(number);
    mObject->onPushAnswered(error);
    // A store that timed out may take the changes a moment later; without a retry they would
    // wait for the next local change, which may never come (a chat line shown to its writer
    // and never to anyone else). Other refusals stay as they are: sending again changes nothing.
    if (error != hx::sl_TimeOut)
        return;
    mRetryRewrite = mRetryRewrite || rewrite;
    mRetryRegistration = mRetryRegistration || registration;
    mPushRetry.arm(threadAffineCall(this, &ObserveServerObj::retryPush));
}

void ObserveServerObj::retryPush()
{
    mPushRetry.fired();
    const bool rewrite = mRetryRewrite;
    const bool registration = mRetryRegistration;
    mRetryRewrite = mRetryRegistration = false;
    if (mObject && (rewrite || registration || mObject->changesNotYetSent()))
        _tryPushToStore(rewrite, registration);
}

void ObserveServerObj::reportSuccess(std::vector<ResultHandler>& waiters)
{
    std::vector<ResultHandler> answered;
    answered.swap(waiters);
    for (const ResultHandler& waiter : answered)
        waiter.postSuccess(mObject);
}

void ObserveServerObj::reportFailure(std::vector<ResultHandler>& waiters, hx::ErrorID error)
{
    std::vector<ResultHandler> answered;
    answered.swap(waiters);
    for (const ResultHandler& waiter : answered)
        waiter.postFailed(error);
}

void ObserveServerObj::failAllWaiters(hx::ErrorID error)
{
    reportFailure(mFindWaiters, error);
    reportFailure(mCreateWaiters, error);
}

void ObserveServerObj::dropSubscription()
{
    mSubscribed = false;
    if (mObject)
        mObject->removeState(dm::ServerDO::cCurrent);
}

} // namespace application::service
