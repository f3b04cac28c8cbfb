#include "service/LocalDO_Repository.h"

namespace application::service {

LocalDO_Repository::~LocalDO_Repository()
{
    for (const SmartPtr<dm::DomainObject>& object : mNewestFirst)
        object->onShutdownBegin();
    mObjectsByType.clear();
    mNewestFirst.clear();
}

SmartPtr<dm::DomainObject> LocalDO_Repository::instance(const std::string& typeWord)
{
    const auto cached = mObjectsByType.find(typeWord);
    if (cached != mObjectsByType.end())
        return cached->second;
    SmartPtr<dm::DomainObject> object = mCreator.create(typeWord);
    if (!object)
        return object;
    object->bind(mServices, mObjects, typeWord);
    mObjectsByType[typeWord] = object;
    mNewestFirst.push_front(object);
    object->onCreationDone();
    return object;
}

SmartPtr<dm::DomainObject> LocalDO_Repository::find(const std::string& identity) const
{
    const auto cached = mObjectsByType.find(identity);
    return cached != mObjectsByType.end() ? cached->second : SmartPtr<dm::DomainObject>();
}

SmartPtr<dm::DomainObject> LocalDO_Repository::add(const SmartPtr<dm::DomainObject>& object)
{
    if (!object)
        return object;
    auto& cached = mObjectsByType[object->getIdentity()];
    if (cached.get() != object.get()) {
        cached = object;
        mNewestFirst.push_front(object);
    }
    return object;
}

} // namespace application::service
