#pragma once
// The description of one persistent remotable object: its name, type, behaviour, life cycle
// and persistence settings. leach takes it from a live object; apply finds or makes the
// described object on an RPC server and gives it the persistence settings. A reflected value:
// it travels in messages and stored documents with its nine properties.
//
// Threads: used by one thread at a time. Lifetime: a plain value, reference counted when shared.

#include "presentation/CppTypeInfo.h"
#include "presentation/IProperty.h"
#include "smart_ptr/SmartPtr.h"

#include <string>
#include <vector>

namespace sl {

class IPersistable;
class RPC_Server;

class ObjectCfg : public IProperty {
    SL_REFLECTED_CLASS(ObjectCfg, "sl::ObjectCfg")
public:
    ObjectCfg() = default;
    ~ObjectCfg() override = default;
    static void describe(ClassDescription<ObjectCfg>& c);

    virtual void leach(const IPersistable& object);
    // The described object on the server, pinned; 100120 without a name. An object that
    // comes back with an error still gets the persistence settings.
    virtual IPersistable* apply(RPC_Server* server, hx::smart_ptr::HoldAlive& pin, hx::ErrorID& error);

    std::string mZozName;
    std::string mTypeName;
    bool mIsUsingAutoLifeCycle = false;
    BehaviourTraitsConstants mBehaviour = IS_UNINITIALIZED;
    bool mPersistence = false;
    std::string mAutoPublishLocationZozName;
    std::vector<std::string> mAutoPublishLocationKey;
    LifeCycleCfg mLifeCycle;
};

} // namespace sl
