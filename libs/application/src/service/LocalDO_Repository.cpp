#include "service/LocalDO_Repository.h"

#include <algorithm>
#include <set>
#include <vector>

namespace application::service {

namespace {
// A named local composite of remote resources: dropped from the cache when unused.
constexpr uint32_t cNamedComposite = 2;
// The references of an unused composite while it is collected: its cache entry, its one
// shutdown-list entry and the collection's own.
constexpr int32_t cUnusedReferences = 3;
} // namespace

LocalDO_Repository::~LocalDO_Repository()
{
    shutdown();
}

SmartPtr<dm::DomainObject> LocalDO_Repository::instance(const std::string& typeWord)
{
    if (!isCached(typeWord)) {
        SmartPtr<dm::DomainObject> object = resolve(typeWord);
        if (object) {
            object->bind(mServices, mObjects, object->getType());
            putIntoCache(object);
            // Cached before it starts, so that it finds itself when it asks for others.
            object->onCreationDone();
        }
    }
    return find(typeWord);
}

SmartPtr<dm::DomainObject> LocalDO_Repository::resolve(const std::string& typeWord)
{
    return mCreator.create(typeWord);
}

SmartPtr<dm::DomainObject> LocalDO_Repository::add(const SmartPtr<dm::DomainObject>& object)
{
    putIntoCache(object);
    return object;
}

SmartPtr<dm::DomainObject> LocalDO_Repository::find(const std::string& identity) const
{
    const auto cached = mCache.find(identity);
    return cached != mCache.end() ? cached->second : SmartPtr<dm::DomainObject>();
}

SmartPtr<LocalDO_Repository::ObjectList> LocalDO_Repository::find(const std::deque<dm::Identity>& identities) const
{
    std::set<std::string> distinct;
    for (const dm::Identity& identity : identities)
        distinct.insert(identity);
    SmartPtr<ObjectList> found(new ObjectList);
    for (const std::string& identity : distinct)
        if (SmartPtr<dm::DomainObject> object = find(identity))
            found->push_back(object);
    return found;
}

void LocalDO_Repository::remove(const SmartPtr<dm::DomainObject>& object)
{
    if (!object)
        return;
    object->onShutdownBegin();
    takeOutOfCache(object);
}

void LocalDO_Repository::cleanUpCache()
{
    std::vector<SmartPtr<dm::DomainObject>> collected;
    for (const auto& [identity, object] : mCache)
        if (object->getBehaviour() == dm::DomainObjectBehaviour(cNamedComposite))
            collected.push_back(object);
    for (const SmartPtr<dm::DomainObject>& object : collected) {
        if (object->refCount() != cUnusedReferences)
            continue;
        object->onShutdownBegin();
        takeOutOfCache(object);
    }
}

void LocalDO_Repository::fireCreationDoneEvent(const SmartPtr<dm::DomainObject>& object)
{
    if (object)
        object->onCreationDone();
}

void LocalDO_Repository::shutdown()
{
    for (const SmartPtr<dm::DomainObject>& object : mShutdownList)
        object->onShutdownBegin();
    mShutdownList.clear();
    mCache.clear();
}

void LocalDO_Repository::putIntoCache(const SmartPtr<dm::DomainObject>& object)
{
    if (!object)
        return;
    mCache[object->getIdentity()] = object;
    mShutdownList.push_front(object);
}

void LocalDO_Repository::takeOutOfCache(const SmartPtr<dm::DomainObject>& object)
{
    const auto cached = mCache.find(object->getIdentity());
    if (cached != mCache.end() && cached->second.get() == object.get())
        mCache.erase(cached);
    const auto listed = std::find(mShutdownList.begin(), mShutdownList.end(), object);
    if (listed != mShutdownList.end())
        mShutdownList.erase(listed);
}

} // namespace application::service
