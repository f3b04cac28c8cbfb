// The object records of the introspection mirror and their events.

#include "presentation/SerializableObjectInfo.h"

#include "presentation/RpcCall.h"
#include "presentation/SerializationContextScopes.h"

namespace sl {

const int32_t SerializableObjectInfo::cInCalls = 0;
const int32_t SerializableObjectInfo::cInXmlSize = 1;
const int32_t SerializableObjectInfo::cInBinarySize = 2;
const int32_t SerializableObjectInfo::cOutCalls = 3;
const int32_t SerializableObjectInfo::cOutXmlSize = 4;
const int32_t SerializableObjectInfo::cOutBinarySize = 5;

SerializableObjectInfo::SerializableObjectInfo() : IExternizable(hx::Empty()) {}

SerializableObjectInfo::SerializableObjectInfo(const IExternizable* object) : IExternizable(hx::Empty())
{
    if (!object)
        return;
    CurrentObjectScope current(this);
    mTypeDescr = SerializablePropertyInfo::Create(object);
    for (IExternizable* child : object->getChildren()) {
        hx::smart_ptr::HoldAlive alive(child);
        if (alive.get())
            AddInstance(child->getInstanceName(), Create(child));
    }
}

SerializableObjectInfo::~SerializableObjectInfo()
{
    // Leaves the RPC server while the record can still be told from other objects.
    localUnlink();
}

void SerializableObjectInfo::describe(ClassDescription<SerializableObjectInfo>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_SYSTEM);
    // The mirror follows its repository alone: on the home no peer changes it, and a copy takes
    // its changes from its home only.
    c.method<&SerializableObjectInfo::AddInstance, HomeOnlyRpcCall<decltype(&SerializableObjectInfo::AddInstance)>>(
        "AddInstance", AddressLabel::EVENT);
    c.method<&SerializableObjectInfo::RenameInstance,
             HomeOnlyRpcCall<decltype(&SerializableObjectInfo::RenameInstance)>>("RenameInstance", AddressLabel::EVENT);
    c.method<&SerializableObjectInfo::RemoveInstance,
             HomeOnlyRpcCall<decltype(&SerializableObjectInfo::RemoveInstance)>>("RemoveInstance", AddressLabel::EVENT);
    c.method<&SerializableObjectInfo::UpdateFooStatistik>("UpdateFooStatistik", AddressLabel::EVENT);
    c.method<&SerializableObjectInfo::UpdateXmlContent>("UpdateXmlContent", AddressLabel::EVENT);
    c.property("mTypeDescr", &SerializableObjectInfo::mTypeDescr);
    c.property("mChilds", &SerializableObjectInfo::mChilds);
    c.property("mFooStatistic", &SerializableObjectInfo::mFooStatistic);
    c.staticProperty("cInCalls", &cInCalls);
    c.staticProperty("cInXmlSize", &cInXmlSize);
    c.staticProperty("cInBinarySize", &cInBinarySize);
    c.staticProperty("cOutCalls", &cOutCalls);
    c.staticProperty("cOutXmlSize", &cOutXmlSize);
    c.staticProperty("cOutBinarySize", &cOutBinarySize);
}

SmartPtr<SerializableObjectInfo> SerializableObjectInfo::Create(const IExternizable* object)
{
    SmartPtr<SerializableObjectInfo> record;
    {
        // No current server: building registers nothing.
        RPC_ServerContext none{SmartPtr<RPC_Server>(), false};
        record = new SerializableObjectInfo(object);
    }
    record->registerAs(record->getInstanceName());
    return record;
}

void SerializableObjectInfo::AddInstance(const std::string& name, SmartPtr<SerializableObjectInfo> record)
{
    mChilds.emplace(name, record);
    remoteInvoke(AddressLabel(), &SerializableObjectInfo::AddInstance, name, record);
}

void SerializableObjectInfo::RemoveInstance(const std::string& name)
{
    mChilds.erase(name);
    remoteInvoke(AddressLabel(), &SerializableObjectInfo::RemoveInstance, name);
}

void SerializableObjectInfo::RenameInstance(const std::string& oldName, const std::string& newName)
{
    const auto found = mChilds.find(oldName);
    if (found != mChilds.end() && oldName != newName) {
        SmartPtr<SerializableObjectInfo> moved = std::move(found->second);
        mChilds.erase(found);
        mChilds[newName] = std::move(moved);
    }
    remoteInvoke(AddressLabel(), &SerializableObjectInfo::RenameInstance, oldName, newName);
}

SmartPtr<SerializableObjectInfo> SerializableObjectInfo::Find(const std::string& name) const
{
    const auto direct = mChilds.find(name);
    if (direct != mChilds.end())
        return direct->second;
    for (const auto& child : mChilds)
        if (child.second)
            if (SmartPtr<SerializableObjectInfo> hit = child.second->Find(name))
                return hit;
    return SmartPtr<SerializableObjectInfo>();
}

SerializableObjectInfo::Contents SerializableObjectInfo::Clear()
{
    // Taken out before they end: records that end leave their RPC server, which may look into
    // this tree again.
    Contents taken;
    taken.children.swap(mChilds);
    taken.description = std::move(mTypeDescr);
    mFooStatistic.clear();
    return taken;
}

} // namespace sl
