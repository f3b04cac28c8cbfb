#pragma once
// The base of every distributed object: owned and published by one process, followed by the
// others through a proxy of the same class. It holds the RPC service, the object's address
// (an owned object's is home "/" identity; a proxy's is the one read from the store), the
// state word that tells whether the object is in sync, and the JSON form of the object.
// Owner thread only.

#include "domainmodel/DomainObject.h"
#include "middleware/common/Addr.h"
#include "rpc/RpcService.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace sl {
class Message;
}

namespace melko {
class VersionInfo;
}

namespace hx {
class EnumNames;
}

namespace application::dm {

enum HomeState : uint32_t { HOME_ONLINE = 0, HOME_OFFLINE = 1 };
const hx::EnumNames& enumNames(HomeState);
std::ostream& operator<<(std::ostream& os, HomeState value);
std::istream& operator>>(std::istream& is, HomeState& value);

class DistributedDO_Base : public DomainObjectTraits<4>, public hx::delegate::CallBack {
public:
    // State bits: the entry exists, the owner is online, the follower's subscription works.
    static constexpr uint32_t cEntryPresent = 1;
    static constexpr uint32_t cHomeOnline = 2;
    static constexpr uint32_t cConnected = 4;
    static constexpr uint32_t cInSync = 7;

    ~DistributedDO_Base() override;

    std::string getIdentity() const override { return mAddress.identity(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    virtual void serialize(sl::Message& message) const = 0;
    virtual void deserialize(sl::Message&) {}
    virtual void onDisconnected(hx::ErrorID) {}
    virtual void deserialize(sl::Message& message, const melko::VersionInfo& version);

    // The key of the object's entry and the target of its remote calls.
    std::string getAddr() const;
    std::string asJsonString() const;
    void fromJsonString(const std::string& json, const std::string& version);

    // For the distributed-object repository and its observers.
    void setAddress(const ::service::middleware::Addr& address, bool explicitAddress);
    bool hasExplicitAddress() const { return mExplicitAddress; }
    // A copy built from another process's entry: its address is the one read from the store.
    bool isForeignCopy() const { return mExplicitAddress; }
    uint32_t stateWord() const { return mState; }
    // Announces a change when the word changed.
    void setStateWord(uint32_t state);
    const SmartPtr<::service::RpcService>& rpcService() const { return mRpc; }

private:
    SmartPtr<::service::RpcService> mRpc;
    bool mExplicitAddress = false;
    ::service::middleware::Addr mAddress;
    uint32_t mState = 0;
};

bool inSync(const SmartPtr<DistributedDO_Base>& object);

} // namespace application::dm
