/*
 * Local objects go through resolve(), which gives them an identity, and onCreationDone(), which
 * starts them and caches an observer that publishes them. A find tries the local cache first and
 * then falls back to an observer of the foreign address, which is made once and shared by later
 * finds. Renewal is a second path: a timer posts to the owning thread, which sends the addresses
 * of the published local objects to the key-value store and then sets the next timer. Both caches,
 * the creator and the store pointer are shared by these paths, so the destructor stops the timer
 * before it takes them down.
 */
#include "service/DistributedDO_Repository.h"

#include "delegate/SyncStrands.h"
#include "service/DistributedEntry.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"
#include "time/TimeOutTimer.h"

#include <memory>
#include <set>

namespace application::service {

namespace {

// Doubles as a lookup key that matches nothing: identities made by createUniqueID() contain a "~",
// which this text lacks, so a foreign address misses the local cache.
const char* const cNotLocal = "it's not a local object";

} // namespace

template <class Observer>
std::deque<std::string> DistributedDO_Repository::ObserverRepository<Observer>::cachedAndAliveObjAddrs() const
{
    std::deque<std::string> addresses;
    for (const auto& [key, observer] : byKey) {
        // Objects without a present entry, such as withdrawn ones that are still cached, are left
        // out, so a renewal names just what the store should hold.
        const SmartPtr<dm::DistributedDO_Base>& object = observer->object();
        if (object && (object->stateWord() & dm::DistributedDO_Base::cEntryPresent))
            addresses.push_back(object->getAddr());
    }
    return addresses;
}

DistributedDO_Repository::DistributedDO_Repository(DO_Repository* objects, ::service::ServiceRepository* services)
{
    init(objects, services);
}

DistributedDO_Repository::~DistributedDO_Repository()
{
    // The order matters. With the timer stopped, releasing mAlive turns a renewal already queued
    // on the owning thread into a no-op. The creator goes last because the foreign observers were
    // given its pointer.
    hx::time::TimeOutTimer::stop(mRenewal);
    mAlive.release();
    disconnect_all();
    shutDownCacheOfLocalObjs();
    shutDownCacheOfForeignObjs();
    delete mCreator;
}

void DistributedDO_Repository::init(DO_Repository* objects, ::service::ServiceRepository* services)
{
    mCreator = new DomainObjectCreator;
    mObjects = objects;
    mServices = services;
    // Must be set before scheduleRenewal(), which copies it into the timer's callback.
    mOwner = hx::threading::currentThreadInfo();
    scheduleRenewal();
}

void DistributedDO_Repository::scheduleRenewal()
{
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    // Each firing sets the next timer, so mRenewal holds the id of the latest one. The period of
    // 129600000 ms is 36 hours, half of the 259200 s expiry, and still fits a 32-bit int.
    mRenewal = hx::time::TimeOutTimer::start(
        static_cast<int>(cEntryRenewalPeriodMs),
        [this, owner, alive = hx::AliveCheck(mAlive)] {
            // The timer's callback touches no member; it uses its own copy of the thread. The
            // alive check runs inside the posted call, just before the object is used.
            hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([this, alive] {
                if (!alive.isAlive())
                    return;
                renewExpirationTime();
                scheduleRenewal();
            }));
        },
        "distributed entries renewal");
}

void DistributedDO_Repository::postToOwner(const boost::function<void()>& call)
{
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox(call));
}

SmartPtr<dm::DomainObject> DistributedDO_Repository::create(const std::string& typeWord)
{
    SmartPtr<dm::DomainObject> object = resolve(typeWord);
    if (object)
        onCreationDone(object);
    return object;
}

SmartPtr<dm::DomainObject> DistributedDO_Repository::resolve(const std::string& typeWord)
{
    // An unknown type word, like a type that is not distributed, ends before createUniqueID() and
    // so uses up no number.
    if (!mCreator->creators.count(typeWord))
        return {};
    SmartPtr<dm::DomainObject> created = mCreator->create(typeWord);
    // Only distributed objects can be published.
    SmartPtr<dm::DistributedDO_Base> object(dynamic_cast<dm::DistributedDO_Base*>(created.get()));
    if (!object)
        return {};
    const std::string identity = createUniqueID(typeWord);
    object->bind(mServices, mObjects, identity);
    object->setAddress(::service::middleware::Addr(std::string(), identity, std::string()), false);
    object->setStateWord(dm::DistributedDO_Base::cInSync);
    return SmartPtr<dm::DomainObject>(object.get());
}

void DistributedDO_Repository::onCreationDone(const SmartPtr<dm::DomainObject>& object)
{
    SmartPtr<dm::DistributedDO_Base> distributed(dynamic_cast<dm::DistributedDO_Base*>(object.get()));
    if (!distributed)
        return;
    // The object is started before its observer exists, so what gets published is an object that
    // has finished its own start.
    distributed->onCreationDone();
    observeLocal(distributed);
}

void DistributedDO_Repository::observeLocal(const SmartPtr<dm::DistributedDO_Base>& object)
{
    SmartPtr<ObserveLocal> observer(new ObserveLocal(object));
    observer->addToStore(keyValueStore());
    // Adding a second observer under the same identity replaces the first in the map, but both
    // stay in the newest-first list and are shut down.
    mLocalObservers.add(object->getIdentity(), observer);
}

void DistributedDO_Repository::observeForeign(const std::string& address)
{
    // The key is the address text exactly as requested, not the identity as in the local cache.
    mForeignObservers.add(address, SmartPtr<ObserveForeign>(new ObserveForeign(mObjects, mServices, mCreator, address)));
}

void DistributedDO_Repository::find(const std::string& address, const Found& success, const Failure& failure)
{
    if (address.empty()) {
        postToOwner([failure] {
            if (failure)
                failure(hx::hx_WrongName);
        });
        return;
    }
    // Withdrawn objects stay cached and are therefore still found here. The posted call holds its
    // own pointer, which keeps the object alive until the answer is given.
    if (const SmartPtr<ObserveLocal> local = findLocal(address)) {
        const SmartPtr<dm::DomainObject> object(local->object().get());
        postToOwner([success, object] {
            if (success)
                success(object);
        });
        return;
    }
    trySubscribeAtStore(address, success, failure);
}

void DistributedDO_Repository::trySubscribeAtStore(const std::string& address, const Found& success,
                                                   const Failure& failure)
{
    if (!withinCacheOfForeignObjs(address))
        observeForeign(address);
    const SmartPtr<ObserveForeign> observer = findForeign(address);
    // The callbacks are registered before either branch, so an answer from the existing proxy or
    // from the renewed subscription finds them waiting.
    observer->awaitFindResult(success, failure);
    if (observer->proxy())
        observer->reportSuccess();
    else
        observer->renewSubscription();
}

void DistributedDO_Repository::find(const std::deque<dm::Identity>& identities, const FoundList& success)
{
    findWithFailures(identities, membersOnly(success));
}

void DistributedDO_Repository::findWithFailures(const std::deque<dm::Identity>& identities,
                                                const FoundListAndFailed& success)
{
    SmartPtr<ObjectList> result(new ObjectList);
    const auto failed = std::make_shared<FailedKeys>();
    // Duplicates collapse here: "a", "b", "a" gives two strands, and the object of "a" is listed
    // once.
    const std::set<std::string> unique(identities.begin(), identities.end());
    auto strands = std::make_shared<hx::delegate::SyncStrands>();
    // All strands exist before the first find starts, so the count cannot reach zero while
    // identities are still to be asked.
    for (const std::string& identity : unique)
        strands->addStrand(identity);
    // With no strand to close, closeStrand would never run, so the empty result is posted from
    // here.
    if (!strands->hasActiveStrands()) {
        postToOwner([success, result, failed] {
            if (success)
                success(result, *failed);
        });
        return;
    }
    for (const std::string& identity : unique) {
        if (identity.empty())
            continue;
        // Either answer closes the identity's strand; the last one answers the whole find.
        const auto closeStrand = [strands, identity, result, failed, success] {
            strands->removeStrand(identity);
            if (!strands->hasActiveStrands() && success)
                success(result, *failed);
        };
        find(
            identity,
            [closeStrand, result](const SmartPtr<dm::DomainObject>& object) {
                // Stored before the strand closes, because closing the last one hands the lists
                // over at once. If "y" is found first and "x" then fails, the first answer leaves
                // "x" active and the second delivers the list with y's object and the failure of
                // "x".
                result->push_back(object);
                closeStrand();
            },
            [closeStrand, failed, identity](hx::ErrorID error) {
                failed->emplace(identity, error);
                closeStrand();
            });
    }
}

void DistributedDO_Repository::remove(const SmartPtr<dm::DistributedDO_Base>& object, const Done& success,
                                      const Failure& failure)
{
    const SmartPtr<ObserveLocal> local = object ? findLocal(object->getAddr()) : SmartPtr<ObserveLocal>();
    // Comparing pointers rejects a different object that merely resolves to the same local
    // identity. A null object also ends in the failure below.
    if (local && local->object().get() == object.get()) {
        local->removeFromStore();
        // Success follows the call to removeFromStore() directly and does not wait for an answer
        // from the store.
        hx::threading::post2current(hx::delegate::makeFunctorBox([success] {
            if (success)
                success();
        }));
        return;
    }
    hx::threading::post2current(hx::delegate::makeFunctorBox([failure] {
        if (failure)
            failure(hx::sl_ObjectIsNotLocal);
    }));
}

// The store drops an entry two renewal periods after its last write or renewal: after one
// renewal it timed out on, the next would come just as the entries lapse (later, in the store's
// time, by every stop of this process), and a host that runs on without changes would vanish
// from the store. So a timed-out renewal goes out again after a pause, which grows while the
// store keeps timing out; a refusal waits for the next period, and a new connection writes
// every entry anew.
void DistributedDO_Repository::renewExpirationTime()
{
    _renewExpirationTime(threadAffineCall(this, &DistributedDO_Repository::onRenewed),
                         threadAffineCall(this, &DistributedDO_Repository::onRenewalFailed));
}

void DistributedDO_Repository::onRenewed()
{
    mRenewalRetry.resetPause();
}

void DistributedDO_Repository::onRenewalFailed(hx::ErrorID error)
{
    if (error == hx::sl_TimeOut)
        mRenewalRetry.arm(threadAffineCall(this, &DistributedDO_Repository::retryRenewal));
}

void DistributedDO_Repository::retryRenewal()
{
    // A retry takes the same path as a periodic renewal, so another timeout arms the next retry;
    // the chain ends with a success or a different error.
    if (mRenewalRetry.fired())
        renewExpirationTime();
}

void DistributedDO_Repository::_renewExpirationTime(const Done& success, const Failure& failure)
{
    const SmartPtr<::service::KeyValueService> store = keyValueStore();
    // Without a store neither callback runs, so no retry is armed and the next attempt comes with
    // the next period.
    if (!store)
        return;
    // The addresses are collected anew for each attempt, so a retry covers the entries present
    // now, not those of the attempt that timed out.
    store->expire(mLocalObservers.cachedAndAliveObjAddrs(), cEntryExpirySeconds, success, failure);
}

void DistributedDO_Repository::shutDownCacheOfLocalObjs()
{
    mLocalObservers.shutDownAll();
}

void DistributedDO_Repository::shutDownCacheOfForeignObjs()
{
    mForeignObservers.shutDownAll();
}

SmartPtr<::service::KeyValueService> DistributedDO_Repository::keyValueStore()
{
    // Looked up on first use and then kept; an empty result is not remembered, so the next call
    // asks again.
    if (!mKeyValueService && mServices)
        mKeyValueService = mServices->instance<::service::KeyValueService>();
    return mKeyValueService;
}

std::string DistributedDO_Repository::home()
{
    const SmartPtr<::service::KeyValueService> store = keyValueStore();
    return store ? store->home() : std::string();
}

std::string DistributedDO_Repository::localName(const std::string& address)
{
    const ::service::middleware::Addr parts(address);
    // With home "h1", "h1/T~3" gives "T~3", while "h2/T~3" gives the not-local text. An address
    // without a location counts as local, even when no store is there to tell the home.
    if (parts.location().empty() || parts.location() == home())
        return parts.identity();
    return cNotLocal;
}

bool DistributedDO_Repository::withinCacheOfLocalObjs(const std::string& address)
{
    return mLocalObservers.byKey.count(localName(address)) != 0;
}

SmartPtr<ObserveLocal> DistributedDO_Repository::findLocal(const std::string& address)
{
    const auto found = mLocalObservers.byKey.find(localName(address));
    return found == mLocalObservers.byKey.end() ? SmartPtr<ObserveLocal>() : found->second;
}

bool DistributedDO_Repository::withinCacheOfForeignObjs(const std::string& address) const
{
    return mForeignObservers.byKey.count(address) != 0;
}

SmartPtr<ObserveForeign> DistributedDO_Repository::findForeign(const std::string& address) const
{
    const auto found = mForeignObservers.byKey.find(address);
    return found == mForeignObservers.byKey.end() ? SmartPtr<ObserveForeign>() : found->second;
}

std::string DistributedDO_Repository::createUniqueID(const std::string& typeWord)
{
    // The counter is raised first, so numbering starts at 1: creating "A" and then "B" gives "A~1"
    // and "B~2". Each repository counts from the start again, so an identity is unique only
    // together with its home.
    return typeWord + "~" + std::to_string(++mIdentityCounter);
}

} // namespace application::service
