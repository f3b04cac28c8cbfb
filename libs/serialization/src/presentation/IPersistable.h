#pragma once
// The base of remotable objects with a persistence configuration (persist flag, auto-publish
// location and key) that can be captured in an ObjectCfg and given back to a re-created
// object, and that try to publish a weak reference to themselves whenever they join a server,
// the root server changes, or this process's responsibility for the interactive desktop
// changes. The responsibility is polled every 150 ms on the timer thread while at least one
// instance lives.
//
// Threads: setCfgPersistenceRequest runs on the receiving thread; the configuration is read
// and written under the object lock. The desktop poll runs on the timer thread.
// Lifetime: reference counted; the polling timer lives from the first instance to the last.

#include "delegate/Signals.h"
#include "presentation/IExternizable.h"

#include <atomic>
#include <string>
#include <vector>

namespace hx::threading {
class InteractiveDesktopLCI;
}

namespace sl {

class NameResolution;
class ObjectCfg;

class IPersistable : public IExternizable {
    SL_REFLECTED_CLASS(IPersistable, "sl::IPersistable")
public:
    using Key = std::vector<std::string>;
    static constexpr unsigned cPollingPeriodMs = 150;

    IPersistable();
    explicit IPersistable(const hx::Empty& empty);
    explicit IPersistable(const std::string& path);
    IPersistable(const std::string& path, const SmartPtr<hx::threading::ThreadInfo>& thread);
    explicit IPersistable(hx::threading::ThreadObj* thread);
    IPersistable(const std::string& path, hx::threading::ThreadObj* thread);
    explicit IPersistable(const SmartPtr<hx::threading::ThreadInfo>& thread);
    // The copy starts with an empty configuration.
    IPersistable(const IPersistable& other, const std::string& name, bool copySubscribers, bool copyState);
    ~IPersistable() override;
    static void describe(ClassDescription<IPersistable>& c);

    // A record describing this object.
    virtual SmartPtr<ObjectCfg> getConfiguration() const = 0;
    // Publishes a weak reference at the auto-publish location; melko_NotImplemented here.
    virtual hx::ErrorID publishWeakReference();
    // Taken from a root subscriber's channel or a local caller; answered only when it changed
    // something.
    virtual void setCfgPersistenceRequest(bool persistence, const std::string& zozName, const Key& key);
    virtual void onCfgPersistenceResponse(bool persistence, const std::string& zozName, const Key& key) {}
    virtual void onUpdateRootServer(const NameResolution* names);
    virtual void onChangeInteractiveDesktop();

    void onRPC_ServerAdded(SmartPtr<RPC_Server> server) override;
    void onRPC_ServerRemoving() override;

    // Stores the three values; true when any changed.
    bool configureCfgPersistence(bool persistence, const std::string& zozName, const Key& key);
    // 100133 without location, key or root address, 100132 for an object that is not the home.
    hx::ErrorID tryPublishWeakReference();

    bool persistence() const;
    std::string autoPublishLocationZozName() const;
    Key autoPublishLocationKey() const;
    std::string rootRpcServerNetworkAddress() const;
    const hx::threading::InteractiveDesktopLCI* interactiveDesktop() const { return mInteractiveDesktop; }

    // The poll: emits the desktop event when the answer changed.
    static void onTimerEvent(void* unused, const unsigned long& nowQs);
    static void triggerInteractiveDesktopEvent();
    static bool withinInteractiveDesktop() { return gWithinInteractiveDesktop.load(); }
    static int instances() { return mInstances.load(); }
    static hx::delegate::signal0<void>& interactiveDesktopEvent();

private:
    void init();
    void disconnectFromRootServer();

    bool mPersistence = false;
    std::string mAutoPublishLocationZozName;
    Key mAutoPublishLocationKey;
    std::string mRootRpcServerNetworkAddress;
    hx::threading::InteractiveDesktopLCI* mInteractiveDesktop = nullptr;
    SmartPtr<NameResolution> mConnectedNames;

    static std::atomic<bool> gWithinInteractiveDesktop;
    static std::atomic<int32_t> mInstances;
    static std::atomic<unsigned int> mPollingTimer;
};

} // namespace sl
