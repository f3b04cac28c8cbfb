#pragma once
// The window manager of a presented screen, remote-object layer: the desktops (each a named
// tree of window nodes), the active desktop, the monitor list and the view region, as the
// presenting side sends them. Every remote method is an event its home sends, refused from any
// other channel; the object applies it and passes the monitor list and the view region on to
// its own subscribers.
//
// The relay, painting and recording layers derive from this class, each a template over the
// layer below; the whole chain is a template over a type store that names the most derived
// class of every window class. The handlers are virtual: a received event enters at the most
// derived layer, and each layer passes it down before it does its own work.
//
// Threads: the handlers run on the owner thread (the constructing one), to which the RPC
// server delivers the object's calls. Every handler holds the object's write lock, which is
// re-entrant so that a layer may call the layer below while holding it; the monitor-list and
// view-region handlers release it before they send on and signal.

#include "applicationsharing/LocalWindowManagerInterface.h"
#include "graphic/Region.h"
#include "policies/CallPolicy.h"
#include "presentation/ClassRecord.h"
#include "presentation/RpcCall.h"
#include "recording/RecordingStreamSourceBase.h"

#include <cstdint>
#include <map>
#include <string>

namespace service {

namespace window_node {
template <class S> class WindowCensus;
// Declared with the window nodes, whose events refuse themselves alike.
bool refusedForValueOfOtherClass(const char* event);
} // namespace window_node

namespace window_manager {

// The name of "no desktop".
extern const char* const cInvalidDesktop;
// More monitors than a presenting side can report; a longer list is refused.
constexpr size_t cMaxMonitors = 32;

// Adds `bits` to the behaviour the record inherits (or sets them when it inherits none).
void addBehaviour(sl::TypeInfo& record, uint64_t bits);
// Same length and pairwise equal rectangles, two empty ones counting as equal.
bool sameMonitorList(const LocalWindowManagerInterface::MonitorList& a,
                     const LocalWindowManagerInterface::MonitorList& b);
// The error record of a selection the manager cannot follow; the peer's name is escaped.
void logUnknownSelection(const std::string& name);
// The error record of a monitor list that is too long.
void logMonitorListRefused(size_t count);
// The subscriber a message is written for: the channels of its call, none when it has no call.
sl::AddressLabel subscriberAddressOf(const sl::Message& message);
// The error record of a desktop refused, with the reason.
void logDesktopRefused(const std::string& name, const std::string& reason);

// The record of the add-desktop event: a desktop sent by another channel than the home, one
// whose root the message gives as an object of another class, or one that would take the
// manager beyond the number of windows its desktops may hold together, is refused before any
// layer takes it.
template <class Method> class DesktopCall : public sl::RpcCall<Method> {
public:
    using Manager = std::remove_const_t<typename sl::MethodClass<Method>::type>;
    using sl::RpcCall<Method>::RpcCall;

    void rawInvoke(sl::IExternizable* object, const sl::ArgContainer& args) const override
    {
        if (sl::refusedFromOtherThanHome(*object, "OnAddDesktopEvent"))
            return;
        if (window_node::refusedForValueOfOtherClass("OnAddDesktopEvent"))
            return;
        const auto& name = *static_cast<const std::string*>(args.mArgs[0]);
        const auto& root = *static_cast<const SmartPtr<typename Manager::Node>*>(args.mArgs[1]);
        if (!static_cast<Manager*>(object)->admitsDesktop(name, root))
            return;
        sl::RpcCall<Method>::rawInvoke(object, args);
    }
};

} // namespace window_manager

template <class t_TypeStore>
class WindowManagerRMI : public recording::RecordingStreamSourceBase<LocalWindowManagerInterface>,
                         public hx::SingleThreadPolicy {
    SL_REFLECTED_CLASS(WindowManagerRMI, std::string("service::WindowManagerRMI<") + t_TypeStore::cName + ">")
public:
    using Node = typename t_TypeStore::WindowNode;

    struct Desktop {
        SmartPtr<Node> root;
        // The background colour comes from the painted desktop.
        bool autoBackground = false;
        // 0x00RRGGBB, used when autoBackground is false.
        uint32_t background = 0;
    };
    // Byte-wise order of the names.
    using Desktops = std::map<std::string, Desktop>;

    WindowManagerRMI();
    explicit WindowManagerRMI(const hx::Empty& empty);
    explicit WindowManagerRMI(const std::string& path);
    ~WindowManagerRMI() override;

    static void describe(sl::ClassDescription<WindowManagerRMI>& c);

    // The events of the home. These are the bottom of the chain: the layers above call them.
    virtual void OnSelectDesktopEvent(const std::string& name);
    virtual void OnAddDesktopEvent(const std::string& name, const SmartPtr<Node>& root, bool autoBackground,
                                   unsigned int background);
    virtual void OnRemoveDesktopEvent(const std::string& name);
    virtual void OnLockOutputEvent(bool locked);
    virtual void onChangeResolutionEvent(const MonitorList& monitors);
    virtual void onChangeViewRegion(const hx::Region& view);

    // False for exactly the invalid desktop's name, also for names no desktop has.
    static bool isValidDesktop(const std::string& name);
    // Removes every desktop through the most derived layer, in name order.
    void removeDesktops();
    // Whether `root` is no other window's child and the windows of `root` and of the other
    // desktops stay within the limit of one window manager; `root` takes the place of the
    // desktop of that name. A refusal is logged with its reason.
    bool admitsDesktop(const std::string& name, const SmartPtr<Node>& root) const;

    using LocalWindowManagerInterface::equals;
    // Same active desktop and, in name order, the same names with equal root nodes; the
    // background settings do not count.
    bool equals(const LocalWindowManagerInterface& other) const override;
    hx::delegate::signal0<>& getChangedViewEvent() override { return mChangedViewEvent; }
    const hx::Region& getVisibleMonitorRegion() const override { return mViewRegion; }
    virtual const hx::Region& getViewRegion() const { return mViewRegion; }
    const MonitorList& getMonitorList() const override { return mPhysicallyMonitors; }
    // This object when it can be recorded (the recording layer says so), else null.
    void getRecordingStreamSourceLCI(recording::RecordingStreamSourceLCI** out) override;

    // Reaching the home again starts from no desktop: every layer removes every desktop
    // before the connected state is announced.
    void onObjectHomeConnected() override;
    void onObjectHomeDisconnected(hx::ErrorID error) override;

    // Copies taken under the read lock.
    std::string activeDesktop() const;
    bool isOutputLocked() const;
    Desktops desktops() const;

protected:
    Desktops mDesktops;
    std::string mActiveDesktop;
    bool mLockOutput = false;
    MonitorList mPhysicallyMonitors;
    hx::Region mViewRegion;

private:
    // The census counts the root's windows with those of the other desktops.
    void countDesktop(const SmartPtr<Node>& root);
    // Takes the root out of the census unless another desktop still has it.
    void uncountDesktop(const SmartPtr<Node>& root);

    hx::delegate::signal0<> mChangedViewEvent;
    SmartPtr<window_node::WindowCensus<t_TypeStore>> mCensus{new window_node::WindowCensus<t_TypeStore>};
};

} // namespace service
