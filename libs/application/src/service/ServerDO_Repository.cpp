/*
 * Answers requests for server objects from a cache of observers or, failing that, from the
 * key-value store. A create or find first drops a stale entry, then posts the cached object if
 * there is one; otherwise it joins or makes the identity's observer, enters the caller as a waiter
 * and subscribes. List finds fan out into single finds that share one result and answer when the
 * last strand closes. Increment and remove go to the key-value service directly, and without that
 * service they fail with sl_NotConnectedToServer. Callbacks may be empty and are tested before
 * use.
 */
#include "service/ServerDO_Repository.h"

#include "delegate/QueuedCalls.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

#include <set>

namespace application::service {

namespace {

// The call runs later from the current thread's queue, when the requester's arguments may be gone.
// Lambdas passed here must therefore capture by value, as those in this code do.
template <class Callable> void postToCurrent(const Callable& call)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox(call));
}

void postSuccess(const ServerDO_Repository::Success& success, const SmartPtr<dm::DomainObject>& object)
{
    // The test comes before posting because invoking an empty boost::function throws. The captured
    // smart pointer keeps the object alive until the posted call has run.
    if (success)
        postToCurrent([success, object] { success(object); });
}

} // namespace

ServerDO_Repository::ServerDO_Repository(DO_Repository* objects, ::service::ServiceRepository* services)
{
    init(objects, services);
}

ServerDO_Repository::~ServerDO_Repository()
{
    // Cutting the connections first turns answers still under way into no-ops, so neither
    // onFindFailed nor the list handlers can run on a repository whose observers are being shut
    // down. A list find in flight at this point no longer calls its done.
    disconnect_all();
    shutDownCache();
}

void ServerDO_Repository::init(DO_Repository* objects, ::service::ServiceRepository* services)
{
    // Both pointers are kept without ownership and are handed to each new observer. A null
    // mServices is allowed for here: keyValues() then gives an empty service.
    mObjects = objects;
    mServices = services;
    mCreator.reset(new DomainObjectCreator);
}

void ServerDO_Repository::create(const dm::Identity& identity, const std::string& lockCode,
                                 const Configure& configure, const Success& success, const Failure& failure)
{
    createWithTypeWord(identity.type(), identity, lockCode, configure, success, failure);
}

void ServerDO_Repository::createAs(const std::string& typeWord, const dm::Identity& identity,
                                   const std::string& lockCode, const Success& success, const Failure& failure)
{
    createWithTypeWord(typeWord, identity, lockCode, Configure(), success, failure);
}

void ServerDO_Repository::createWithTypeWord(const std::string& typeWord, const dm::Identity& identity,
                                             const std::string& lockCode, const Configure& configure,
                                             const Success& success, const Failure& failure)
{
    // This has to precede the lookup, which would otherwise hand out an object whose record is
    // gone.
    dropStaleEntry(identity);
    // An observer still waiting for the store has no object, so the lookup comes back empty and
    // the request goes on to join that observer instead of making a second one.
    if (SmartPtr<dm::ServerDO> cached = findWithinCache(identity)) {
        postSuccess(success, cached);
        return;
    }
    tryCreateAndSubscribeAtStore(typeWord, identity, lockCode, configure, success, failure);
}

void ServerDO_Repository::create(const dm::Identity& identity, const std::string& lockCode, const Success& success,
                                 const Failure& failure)
{
    create(identity, lockCode, Configure(), success, failure);
}

void ServerDO_Repository::create(const std::string& typeWord, const std::string& name, const std::string& lockCode,
                                 const Configure& configure, const Success& success, const Failure& failure)
{
    create(dm::Identity(typeWord, name), lockCode, configure, success, failure);
}

void ServerDO_Repository::create(const std::string& typeWord, const std::string& name, const std::string& lockCode,
                                 const Success& success, const Failure& failure)
{
    create(dm::Identity(typeWord, name), lockCode, Configure(), success, failure);
}

void ServerDO_Repository::find(const dm::Identity& identity, const Success& success, const Failure& failure)
{
    find_w_lockCode(identity, std::string(), success, failure);
}

void ServerDO_Repository::find_w_lockCode(const dm::Identity& identity, const std::string& lockCode,
                                          const Success& success, const Failure& failure)
{
    dropStaleEntry(identity);
    // The failure is posted like other answers, and no observer is made for an empty identity, so
    // nothing is left in the cache.
    if (identity.empty()) {
        if (failure)
            postToCurrent([failure] { failure(hx::hx_WrongName); });
        return;
    }
    if (SmartPtr<dm::ServerDO> cached = findWithinCache(identity)) {
        postSuccess(success, cached);
        return;
    }
    tryFindAndSubscribeAtStore(identity, lockCode, success, failure);
}

void ServerDO_Repository::find(const std::string& typeWord, const std::string& name, const Success& success,
                               const Failure& failure)
{
    find(dm::Identity(typeWord, name), success, failure);
}

void ServerDO_Repository::find_w_lockCode(const std::string& typeWord, const std::string& name,
                                          const std::string& lockCode, const Success& success,
                                          const Failure& failure)
{
    find_w_lockCode(dm::Identity(typeWord, name), lockCode, success, failure);
}

void ServerDO_Repository::find(const Identities& identities, const ListCallback& done)
{
    findWithFailures(identities, membersOnly(done));
}

void ServerDO_Repository::findWithMissing(const Identities& identities, const ListAndMissingCallback& done)
{
    // Stays empty when done is empty, so that closeStrand's test still sees that nobody listens; a
    // wrapper around an empty done would pass that test and throw when called. With failures A:
    // hx_DoesNotExists and B: sl_TimeOut, done gets the missing set {A}.
    ListAndFailedCallback missingOnly;
    if (done)
        missingOnly = [done](const SmartPtr<CountedObjectList>& list, const FailedKeys& failed) {
            MissingKeys missing;
            for (const auto& [key, error] : failed)
                if (answersMissing(error))
                    missing.insert(key);
            done(list, missing);
        };
    findWithFailures(identities, missingOnly);
}

// The list, the failures and the strands are shared by the bound answers of all single finds, and
// whichever answer closes the last strand calls done. For {A, B, A} two finds go out; if A is
// found and B times out, done runs once with A's object and the failures {B: sl_TimeOut}.
void ServerDO_Repository::findWithFailures(const Identities& identities, const ListAndFailedCallback& done)
{
    SmartPtr<Strands> strands(new Strands);
    SmartPtr<CountedObjectList> list(new CountedObjectList);
    const auto failed = std::make_shared<FailedKeys>();
    // Strands are opened before the first find goes out, so the join cannot look complete while
    // members are still to be asked.
    for (const dm::Identity& identity : identities)
        strands->addStrand(identity);
    // The set asks for a repeated identity once; a second find of it would put the same object
    // into the list twice.
    const std::set<std::string> distinct(identities.begin(), identities.end());
    // With nothing to wait for, no answer would ever close a strand, so done is posted here with
    // an empty list and no failures.
    if (!strands->hasActiveStrands()) {
        if (done)
            postToCurrent([done, list, failed] { done(list, *failed); });
        return;
    }
    const auto found = threadAffineCall(this, &ServerDO_Repository::onDO_Found);
    const auto notFound = threadAffineCall(this, &ServerDO_Repository::onNotFound);
    for (const std::string& key : distinct) {
        if (key.empty())
            continue;
        find(dm::Identity(key), hx::delegate::makeABind(found, strands, key, done, list, failed),
             hx::delegate::makeABind(notFound, strands, key, done, list, failed));
    }
}

bool ServerDO_Repository::answersMissing(hx::ErrorID error)
{
    return error == hx::sl_UnknownType || error == hx::hx_DoesNotExists || error == hx::dl_KeyRemoved;
}

void ServerDO_Repository::onDO_Found(const SmartPtr<dm::DomainObject>& object,
                                     const SmartPtr<Strands>& strands, const std::string& key,
                                     const ListAndFailedCallback& done, const SmartPtr<CountedObjectList>& list,
                                     const std::shared_ptr<FailedKeys>& failed)
{
    // The object must be in the list before the strand closes, since closing the last one hands
    // the list to done at once.
    list->push_back(object);
    closeStrand(strands, key, done, list, failed);
}

void ServerDO_Repository::onNotFound(hx::ErrorID error, const SmartPtr<Strands>& strands,
                                     const std::string& key, const ListAndFailedCallback& done,
                                     const SmartPtr<CountedObjectList>& list,
                                     const std::shared_ptr<FailedKeys>& failed)
{
    // Recorded before the strand closes, for the same reason as a found object: this may be the
    // last answer.
    failed->emplace(key, error);
    closeStrand(strands, key, done, list, failed);
}

void ServerDO_Repository::closeStrand(const SmartPtr<Strands>& strands, const std::string& key,
                                      const ListAndFailedCallback& done, const SmartPtr<CountedObjectList>& list,
                                      const std::shared_ptr<FailedKeys>& failed)
{
    strands->removeStrand(key);
    // Called directly instead of posted, because this already runs within an answer and not within
    // the caller's request.
    if (!strands->hasActiveStrands() && done)
        done(list, *failed);
}

void ServerDO_Repository::increment(const dm::Identity& identity, const std::string& key, int delta,
                                    const Incremented& success, const Failure& failure)
{
    // The cache is neither consulted nor changed here; the new value is reported by the service
    // through success.
    if (SmartPtr<::service::KeyValueService> kv = keyValues()) {
        kv->increment(identity, key, delta, success, failure);
        return;
    }
    if (failure)
        postToCurrent([failure] { failure(hx::sl_NotConnectedToServer); });
}

void ServerDO_Repository::remove(const Identities& identities, const Done& success, const Failure& failure)
{
    // Marking comes before the request, so a create or find made while the store is still working
    // already drops the stale entry and starts with a new observer.
    remove_local(identities);
    remove_on_server(identities, success, failure);
}

void ServerDO_Repository::shutDownCache()
{
    // Walks all and not current, because observers whose entry was erased as stale or after a
    // failed find are held only there and must hear the shutdown too.
    for (const SmartPtr<ObserveServerObj>& observer : mObservers.all)
        observer->shutdown();
    mObservers.current.clear();
    mObservers.all.clear();
}

SmartPtr<dm::ServerDO> ServerDO_Repository::findWithinCache(const dm::Identity& identity) const
{
    // Empty has two meanings for the caller: no observer of the identity, or an observer that has
    // no object yet.
    SmartPtr<ObserveServerObj> observer = mObservers.find(identity);
    return observer ? observer->object() : SmartPtr<dm::ServerDO>();
}

void ServerDO_Repository::dropStaleEntry(const dm::Identity& identity)
{
    SmartPtr<dm::ServerDO> cached = findWithinCache(identity);
    // Only an object that lacks the cOnServer bit counts as stale. An observer without an object
    // is kept, since callers may be waiting on it. Erasing the entry does not destroy the
    // observer, which all still holds.
    if (cached && !(cached->syncState() & dm::ServerDO::cOnServer))
        mObservers.current.erase(identity);
}

void ServerDO_Repository::tryCreateAndSubscribeAtStore(const std::string& typeWord, const dm::Identity& identity,
                                                       const std::string& lockCode, const Configure& configure,
                                                       const Success& success, const Failure& failure)
{
    // An observer can exist here without an object, for instance when a find of the same identity
    // is still pending; the create then shares it.
    SmartPtr<ObserveServerObj> observer = mObservers.find(identity);
    if (!observer)
        observer = observeCreatedServerObj(typeWord, identity);
    else
        observer->adoptTypeWord(typeWord); // a find's observer knows no type word yet
    // The waiter is entered before the write and the subscription are started, so that their
    // outcome finds somebody to answer.
    observer->awaitCreateResult(configure, success, failure);
    observer->createOnServer(lockCode);
    observer->setLockCode(lockCode);
    observer->resubscribeServerObjChanges();
}

void ServerDO_Repository::tryFindAndSubscribeAtStore(const dm::Identity& identity, const std::string& lockCode,
                                                     const Success& success, const Failure& failure)
{
    SmartPtr<ObserveServerObj> observer = mObservers.find(identity);
    if (!observer)
        observer = observeFoundServerObj(identity);
    // Wrapping the failure lets onFindFailed clear the entry before the caller hears of it, so a
    // caller that asks again from its failure is not joined to the dead observer. The wrapper is
    // set even if the caller gave no failure, so the clearing does not depend on that.
    const Failure onFailure = hx::delegate::makeABind(threadAffineCall(this, &ServerDO_Repository::onFindFailed),
                                                      identity, observer.get(), failure);
    observer->awaitFindResult(success, onFailure);
    observer->setLockCode(lockCode);
    observer->resubscribeServerObjChanges();
}

// The new observer becomes the identity's current one, replacing any earlier entry.
SmartPtr<ObserveServerObj> ServerDO_Repository::observeCreatedServerObj(const std::string& typeWord,
                                                                        const dm::Identity& identity)
{
    SmartPtr<ObserveServerObj> observer(new ObserveServerObj(mObjects, mServices, mCreator.get(), typeWord, identity));
    mObservers.add(identity, observer);
    return observer;
}

SmartPtr<ObserveServerObj> ServerDO_Repository::observeFoundServerObj(const dm::Identity& identity)
{
    SmartPtr<ObserveServerObj> observer(new ObserveServerObj(mObjects, mServices, mCreator.get(), identity));
    mObservers.add(identity, observer);
    return observer;
}

// Every waiter of the observer hears of its failure by a posted call of its own. By then a find
// may have joined the observer, which subscribed again for it, or, asked from within an earlier
// waiter's failure, made a new observer of the record: neither may be let go, or the next find
// would subscribe the record beside it, and an unsubscription of the key by either observer
// (after the one read of a record read once) ends both subscriptions.
void ServerDO_Repository::onFindFailed(hx::ErrorID error, const dm::Identity& identity,
                                       const ObserveServerObj* observer, const Failure& failure)
{
    const SmartPtr<ObserveServerObj> current = mObservers.find(identity);
    // With two waiters on one failed observer, the first call erases the entry; the second finds
    // nothing, the pointers differ, and it merely passes the error on. The comparison also guards
    // the dereference, as an empty current never equals the observer.
    if (current.get() == observer && !current->subscribed())
        mObservers.current.erase(identity);
    if (failure)
        failure(error);
}

::service::KeyValueService::NameList ServerDO_Repository::keys(const Identities& identities)
{
    return ::service::KeyValueService::NameList(identities.begin(), identities.end());
}

void ServerDO_Repository::remove_local(const Identities& identities)
{
    // Identities without an observer are skipped here, yet their records are still removed at the
    // store.
    for (const dm::Identity& identity : identities)
        if (SmartPtr<ObserveServerObj> observer = mObservers.find(identity))
            observer->markRemoved();
}

void ServerDO_Repository::remove_on_server(const Identities& identities, const Done& success, const Failure& failure)
{
    if (SmartPtr<::service::KeyValueService> kv = keyValues()) {
        kv->remove(keys(identities), success, failure);
        return;
    }
    if (failure)
        postToCurrent([failure] { failure(hx::sl_NotConnectedToServer); });
}

SmartPtr<::service::KeyValueService> ServerDO_Repository::keyValues() const
{
    // An empty result stands for no connection; callers must test it before use.
    return mServices ? mServices->instance<::service::KeyValueService>() : SmartPtr<::service::KeyValueService>();
}

} // namespace application::service
