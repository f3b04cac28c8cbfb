#pragma once
// The window manager of a presented screen, relay layer: it passes the window model it
// receives on to its own subscribers, its clients. It keeps track of subscribers that come
// and go, replays the current state to a new one, passes the desktop events on, and every
// 64 ms drives the relay pass in which the window contents re-encode their changes and send
// them to each client at that client's own pace (the speed groups of SharedClientControl).
//
// Two layer-timer entries of 64 ms drive it: the speed-group pass first in a tick, the relay
// tick second. Both post their work to the owner thread; a relay tick is dropped while the
// previous one is still queued. Clients are added only by a full broadcast, one tick in eight
// full speed-group passes (about every 512 ms); removals go with every broadcast.
//
// Threads: everything runs on the owner thread under the object's write lock, the window
// trees' locks taken inside it from the root downwards.

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "mem/BitArray.h"
#include "threading/Locks.h"
#include "time/LayerTimer.h"

#include <array>
#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace service {

namespace window_manager {

// The relay's statistics in the log, at profile level: the record types once per process
// (on the first relay's construction), the element names of each relay, and every 10 s one
// effort line and one clients line.
class RelayStatistics {
public:
    // Writes the declarations.
    RelayStatistics();

    // The effort line (the control's eight timing totals in ms) and the clients line.
    void write(const SharedClientControl& control) const;

    // Relays constructed so far in the process.
    static int constructed();

    const std::string& clientsStatName() const { return mClientsStatName; }
    const std::string& effortStatName() const { return mEffortStatName; }

private:
    std::string mClientsStatName;
    std::string mCompressorsStatName;
    std::string mEffortStatName;
};

} // namespace window_manager

template <class t_TypeStore> class WindowManagerProxy : public WindowManagerRMI<t_TypeStore> {
    SL_REFLECTED_CLASS(WindowManagerProxy, std::string("service::WindowManagerProxy<") + t_TypeStore::cName + ">")
public:
    using Base = WindowManagerRMI<t_TypeStore>;
    using Node = typename Base::Node;
    static constexpr int kSpeedGroupCount = SharedClientControl::kSpeedGroupCount;
    using GroupSets = std::array<hx::StatBitArray, kSpeedGroupCount>;

    WindowManagerProxy();
    explicit WindowManagerProxy(const hx::Empty& empty);
    explicit WindowManagerProxy(const std::string& path);
    ~WindowManagerProxy() override;

    static void describe(sl::ClassDescription<WindowManagerProxy>& c);

    // Replays the state to the subscriber being served: the output lock, the monitor list and
    // view region, then the active desktop (added and selected) and the other desktops.
    void serialize(sl::Message& message) const override;

    using Base::onSubscriberConnected;
    void onSubscriberConnected(int index) override;
    void onSubscriberDisconnected(int index, hx::ErrorID error) override;
    bool isServer() const override { return true; }

    void OnRemoveDesktopEvent(const std::string& name) override;
    void OnAddDesktopEvent(const std::string& name, const SmartPtr<Node>& root, bool autoBackground,
                           unsigned int background) override;
    void OnSelectDesktopEvent(const std::string& name) override;

    // Grows every client set to at least `count` indexes, in steps of 32; never shrinks.
    // Answers the resulting width.
    unsigned int AdjustManagmentStructs(unsigned int count);

    // The layer timer's entries.
    static void LayerTimerCallback(void* self, const unsigned long& now);
    static void UpdateSpeedGroupAssignmentEx(void* self, const unsigned long& now);
    // The relay tick and the speed-group pass, at the tick time `now` (µs of the process clock).
    void onLayerTimer(unsigned long now);
    void updateSpeedGroupAssignmentEx(unsigned long now);

    // What the relay keeps, for its owner thread.
    const SmartPtr<SharedClientControl>& sharedClientControl() const { return mSharedClientControl; }
    const ExportInterface::ChangeCollector& changeCollector() const { return *mChangeCollector; }
    const hx::StatBitArray& newClients() const { return mNewClients; }
    const hx::StatBitArray& removedClients() const { return mRemovedClients; }
    const GroupSets& speedGroupChanges() const { return mSpeedGroupChanges; }
    int managedClients() const { return mManagedClients; }
    uint32_t fullPassCount() const { return mFullPassCount; }
    const window_manager::RelayStatistics& statistics() const { return mStatistics; }

protected:
    ExportInterface& exportInterface() { return mExportInterface; }

private:
    void setUpRelay();
    // The root of the active desktop; null without a valid active desktop or without root.
    Node* activeRoot() const;
    // Recomputes the server regions of a desktop's tree.
    void updateServerRegion(Node& root);
    void broadcastPartial();
    void broadcastFull();
    // Passes an event on to every subscriber.
    template <class Method, class... Args> void passOn(Method method, const Args&... args) const;

    unsigned int mLayerTimerId = hx::time::LayerTimer::INVALID_HANDLE;
    unsigned int mSpeedGroupTimerId = hx::time::LayerTimer::INVALID_HANDLE;
    // Counts the relay ticks posted to the owner thread and not yet run.
    SmartPtr<hx::threading::CountableEvent> mPendingTicks;
    // Cleared when destruction begins, so that nodes outliving the manager report nothing.
    SmartPtr<ExportInterface::IsValid> mIsValid;
    SmartPtr<ExportInterface::ChangeCollector> mChangeCollector;
    ExportInterface mExportInterface;
    SmartPtr<SharedClientControl> mSharedClientControl;
    // Subscribers that connected since the last full broadcast.
    hx::StatBitArray mNewClients;
    // Subscribers that left since the last broadcast that handled removals.
    hx::StatBitArray mRemovedClients;
    // Subscribers whose leaving a partial broadcast told the active desktop alone: the other
    // desktops' windows learn of it at the next full broadcast, before a newcomer takes a slot.
    hx::StatBitArray mRemovedFromActiveOnly;
    // Per speed group, the clients that left it since the last full broadcast.
    GroupSets mSpeedGroupChanges;
    // Always empty: no new clients and no group changes for a partial broadcast.
    GroupSets mNoClients;
    // The width of every client set: a multiple of 32 that only grows.
    int mManagedClients = 0;
    uint64_t mNextFullPass = 0;
    uint64_t mNextMidPass = 0;
    uint32_t mFullPassCount = 0;
    window_manager::RelayStatistics mStatistics;
    uint64_t mNextStatistics = 0;
};

} // namespace service
