#include "service/ObserveForeign.h"

#include "service/DistributedEntry.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "log/FullLog.h"
#include "threading/Posting.h"

#include <exception>

#include <sstream>

namespace application::service {

namespace {

std::string field(const ObserveForeign::FieldMap& entry, const char* key)
{
    const auto found = entry.find(key);
    return found == entry.end() ? std::string() : found->second;
}

bool readsHomeOnline(const std::string& text)
{
    std::istringstream in(text);
    dm::HomeState state = dm::HOME_OFFLINE;
    in >> state;
    return in && in.peek() == std::char_traits<char>::eof() && state == dm::HOME_ONLINE;
}

} // namespace

ObserveForeign::ObserveForeign(DO_Repository* objects, ::service::ServiceRepository* services,
                               DomainObjectCreator* creator, const std::string& address)
    : mAddress(address), mServices(services), mObjects(objects), mCreator(creator),
      mOwner(hx::threading::currentThreadInfo())
{
    if (mServices)
        mKeyValueService = mServices->instance<::service::KeyValueService>();
    if (mKeyValueService) {
        mKeyValueService->getChangeEvent().connect(this, &ObserveForeign::renewSubscription, mOwner);
        // Every observer of the service hears this, the publishers of this process too.
        mKeyValueService->notifyChange();
    }
}

ObserveForeign::~ObserveForeign()
{
    disconnect_all();
}

void ObserveForeign::awaitFindResult(const Found& success, const Failure& failure)
{
    mPendingFinds.emplace_back(success, failure);
}

void ObserveForeign::reportSuccess()
{
    const SmartPtr<dm::DomainObject> found(mProxy.get());
    for (const auto& [success, failure] : mPendingFinds) {
        if (success)
            hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([success = success, found] { success(found); }));
    }
    mPendingFinds.clear();
}

void ObserveForeign::reportFailure(hx::ErrorID error)
{
    for (const auto& [success, failure] : mPendingFinds) {
        if (failure)
            hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([failure = failure, error] { failure(error); }));
    }
    mPendingFinds.clear();
}

void ObserveForeign::clearFindResultObserver()
{
    mPendingFinds.clear();
}

bool ObserveForeign::serviceWorks() const
{
    return mKeyValueService && mKeyValueService->isWorking();
}

void ObserveForeign::renewSubscription()
{
    if (!serviceWorks()) {
        mSubscribing = false;
        clearState(dm::DistributedDO_Base::cConnected);
        reportFailure(hx::sl_ConnectionClosed);
        return;
    }
    // Only a proxy to keep in step or a find that waits needs one: a follower whose find made
    // no object waits for the next find, not for the next change of the service.
    if (mSubscribing || (!mProxy && mPendingFinds.empty()))
        return;
    mSubscribing = true;
    mSubscriptionAsked = StoreWriteRetry::push(1);
    mKeyValueService->subscribe(
        mAddress,
        [this, alive = hx::AliveCheck(mAlive)](const FieldMap& entry) {
            if (alive.isAlive())
                onObjectFoundOrChanged(entry);
        },
        [this, alive = hx::AliveCheck(mAlive)](hx::ErrorID error) {
            if (alive.isAlive())
                onObjectNotFoundOrDisconnected(error);
        });
}

void ObserveForeign::onObjectFoundOrChanged(const FieldMap& entry)
{
    if (mSubscriptionAsked) {
        mSubscribeRetry.taken(mSubscriptionAsked);
        mSubscriptionAsked.reset();
    }
    if (!mProxy) {
        onObjectFound(entry);
        return;
    }
    deserialize(entry);
    mProxy->notifyChange();
}

void ObserveForeign::onObjectFound(const FieldMap& entry)
{
    const std::string type = field(entry, cType);
    if (mCreator && mCreator->creators.count(type)) {
        create(type);
        if (mProxy) {
            deserialize(entry);
            mProxy->onCreationDone();
        }
    }
    if (mProxy) {
        reportSuccess();
        return;
    }
    // No object: the empty record of an entry never written or already erased, or a type this
    // process cannot make. The store keeps the subscription open and speaks again only when the
    // entry changes, so a later find must ask anew, or it would wait for a change that may
    // never come. The subscription is ended first, so that the new one is its only one.
    closeSubscription();
    reportFailure(hx::sl_UnknownType);
}

void ObserveForeign::closeSubscription()
{
    mSubscribing = false;
    if (mKeyValueService)
        mKeyValueService->unsubscribe(mAddress, ::service::KeyValueService::Done(), Failure());
}

void ObserveForeign::create(const std::string& typeWord)
{
    SmartPtr<dm::DomainObject> created = mCreator->create(typeWord);
    // A creator that makes no distributed object cannot serve an entry.
    SmartPtr<dm::DistributedDO_Base> proxy(dynamic_cast<dm::DistributedDO_Base*>(created.get()));
    if (!proxy)
        return;
    const ::service::middleware::Addr address(mAddress);
    proxy->setAddress(address, true);
    proxy->bind(mServices, mObjects, address.identity());
    proxy->setStateWord(0);
    mProxy = proxy;
}

void ObserveForeign::deserialize(const FieldMap& entry)
{
    uint32_t state = mProxy->stateWord() | dm::DistributedDO_Base::cConnected | dm::DistributedDO_Base::cEntryPresent;
    if (readsHomeOnline(field(entry, cState)))
        state |= dm::DistributedDO_Base::cHomeOnline;
    else
        state &= ~dm::DistributedDO_Base::cHomeOnline;
    mProxy->setStateWord(state);
    try {
        mProxy->fromJsonString(field(entry, cValue), field(entry, cVersion));
    } catch (const std::exception& error) {
        // Another process wrote it: the proxy keeps its last state.
        hx::FullLog(hx::LogWarning) << "the entry '" << mAddress << "' does not read: " << error.what();
    }
}

void ObserveForeign::onObjectNotFoundOrDisconnected(hx::ErrorID error)
{
    if (!mProxy) {
        mSubscribing = false;
        reportFailure(error);
        return;
    }
    if (error == hx::dl_KeyRemoved) {
        clearState(dm::DistributedDO_Base::cConnected | dm::DistributedDO_Base::cEntryPresent);
    } else {
        mSubscribing = false;
        clearState(dm::DistributedDO_Base::cConnected);
    }
    mProxy->onDisconnected(error);
    // Nothing else subscribes a proxy again before the next connection change: until then it
    // would miss the owner's changes. A store that timed out or sent an unreadable entry may
    // answer a moment later.
    if (storeMayAnswerLater(error))
        mSubscribeRetry.arm(threadAffineCall(this, &ObserveForeign::retrySubscription));
}

// A connection change meanwhile has subscribed again by itself, or there is no connection to
// subscribe on; its own subscription's failure arms the next retry.
void ObserveForeign::retrySubscription()
{
    mSubscribeRetry.fired();
    if (mProxy && !mSubscribing && serviceWorks())
        renewSubscription();
}

void ObserveForeign::shutdown()
{
    if (mProxy)
        mProxy->onShutdownBegin();
}

void ObserveForeign::clearState(uint32_t bits)
{
    if (mProxy)
        mProxy->setStateWord(mProxy->stateWord() & ~bits);
}

} // namespace application::service
