// Object configurations: taken from live objects and applied to RPC servers.

#include "presentation/ObjectCfg.h"

#include "presentation/IPersistable.h"
#include "presentation/SerializationContextScopes.h"
#include "rpc/RPC_Server.h"

namespace sl {

void ObjectCfg::describe(ClassDescription<ObjectCfg>& c)
{
    c.base<IProperty>();
    c.property("mZozName", &ObjectCfg::mZozName);
    c.property("mTypeName", &ObjectCfg::mTypeName);
    c.property("mIsUsingAutoLifeCycle", &ObjectCfg::mIsUsingAutoLifeCycle);
    c.property("mBehaviour", &ObjectCfg::mBehaviour);
    c.property("mPersistence", &ObjectCfg::mPersistence);
    c.property("mAutoPublishLocationZozName", &ObjectCfg::mAutoPublishLocationZozName);
    c.property("mAutoPublishLocationKey", &ObjectCfg::mAutoPublishLocationKey);
    c.nestedProperty("mLifeCycle_mShutDownDelayAfterClientDisconnectMs", &ObjectCfg::mLifeCycle,
                     &LifeCycleCfg::mShutDownDelayAfterClientDisconnectMs);
    c.nestedProperty("mLifeCycle_mReTryConnectDelay", &ObjectCfg::mLifeCycle, &LifeCycleCfg::mReTryConnectDelay);
}

void ObjectCfg::leach(const IPersistable& object)
{
    mZozName = object.getInstanceName();
    mTypeName = object.getTypeInfo()->GetXmlName();
    mIsUsingAutoLifeCycle = object.hasAutoLifeCycle();
    mBehaviour = static_cast<BehaviourTraitsConstants>(object.getWorkBehaviour());
    mLifeCycle = object.getLifeCycleCfg();
    mPersistence = object.persistence();
    mAutoPublishLocationZozName = object.autoPublishLocationZozName();
    mAutoPublishLocationKey = object.autoPublishLocationKey();
}

IPersistable* ObjectCfg::apply(RPC_Server* server, hx::smart_ptr::HoldAlive& pin, hx::ErrorID& error)
{
    if (mZozName.empty() || !server) {
        error = mZozName.empty() ? hx::sl_UnknownObject : hx::sl_ServerNotFound;
        return nullptr;
    }
    const SmartPtr<RPC_Server> held(server);
    RPC_ServerContext current(held, false);
    const std::string path = (mBehaviour & IS_SERVER) ? mZozName : server->getRootRpcServerNetworkAddress() + mZozName;
    const auto made = server->createRawPtr(pin, path, mTypeName, mBehaviour, mIsUsingAutoLifeCycle, mLifeCycle);
    error = made.first;
    auto* object = dynamic_cast<IPersistable*>(made.second);
    if (object)
        object->configureCfgPersistence(mPersistence, mAutoPublishLocationZozName, mAutoPublishLocationKey);
    return object;
}

} // namespace sl
