#pragma once
// One local proxy of a remote object as the object cache pairs it: the first proxy of a cache
// key (its hash) is the master that talks to the remote object, later ones are its slaves.

#include "smart_ptr/SmartPtr.h"
#include "threading/SaveCounter.h"

#include <cstdint>
#include <string>

namespace sl {
class IExternizable;
}

namespace service::block_device {

class ObjectProxyLCI {
public:
    virtual ~ObjectProxyLCI() = default;

    virtual void setMaster(ObjectProxyLCI* master) = 0;
    virtual void syncWith(const ObjectProxyLCI* master) = 0;
    virtual void removeMaster() = 0;
    virtual ObjectProxyLCI* getMaster() = 0;
    virtual void declareAsMaster() = 0;
    virtual void undeclareAsMaster() = 0;
    virtual void addSlave(ObjectProxyLCI* slave) = 0;
    virtual void removeSlave(ObjectProxyLCI* slave) = 0;
    virtual const std::string& getHash() const = 0;
    virtual bool isMaster() const = 0;
    virtual size_t hasSlaves() const = 0;
    virtual bool isSlave() const = 0;
    virtual int64_t getLastAccessMs() const = 0;
    virtual uint64_t getInstanceSize() const = 0;
    virtual sl::IExternizable* getIExternizable() = 0;
    virtual void setSizeCounter(const SmartPtr<hx::threading::SaveCounter>& counter) = 0;
    virtual void resetSizeCounter() = 0;
    // Gives back at least `bytes` of held content when it can; answers the bytes freed.
    virtual uint32_t freeContent(uint32_t bytes) = 0;
};

} // namespace service::block_device
