/*
 * Holds the state of a window manager, namely its desktops by name, the active one, the output
 * lock, the monitors and the view region, and changes it through event handlers that are
 * registered as remote calls. Each handler changes the state under the object's write lock; the
 * monitor and view handlers then release it and notify subscribers and local listeners. Desktop
 * roots are also entered in a shared census, which has to follow each change of the desktop map. A
 * relay layer can override the desktop handlers and call these for the state change.
 */
#include "applicationsharing/WindowManagerRMI.h"

#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "presentation/AddressLabel.h"
#include "presentation/Message.h"

#include <set>

namespace service {

namespace window_manager {

// Stands for having no active desktop. The constructors start with it, and removing the last
// desktop returns to it.
const char* const cInvalidDesktop = "QuvenalInvalidDesktop";

// Adds bits to the inherited ones, so 0x4 inherited and 0x2 given make 0x6. The marker for an
// unset trait is replaced instead, as its own bits would otherwise get into the result.
void addBehaviour(sl::TypeInfo& record, uint64_t bits)
{
    const uint64_t inherited = record.GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    record.SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT,
                          inherited == sl::TypeInfo::cNoCustomTrait ? bits : inherited | bits);
}

// Compares entry by entry, so the same monitors in another order count as different. Two empty
// entries match whatever coordinates they hold.
bool sameMonitorList(const LocalWindowManagerInterface::MonitorList& a,
                     const LocalWindowManagerInterface::MonitorList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool bothEmpty = a[i].isEmpty() && b[i].isEmpty();
        if (!bothEmpty && a[i] != b[i])
            return false;
    }
    return true;
}

void logUnknownSelection(const std::string& name)
{
    // A fixed site: a log reader finds the refused selection at the same place whatever this
    // file's path or layout.
    constexpr int kUnknownSelectionLine = 442;
    hx::FullLog(hx::LogError).site("libs/service_layer/src/applicationsharing/WindowManagerRMI", kUnknownSelectionLine)
        << "OnSelectDesktopEvent failed for '" << hx::printableText(name) << "'";
}

void logMonitorListRefused(size_t count)
{
    hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
        << "onChangeResolutionEvent refused: " << count << " monitors, at most " << cMaxMonitors;
}

// Builds the address for replies to the call that the message belongs to: its channel set if it
// has one, otherwise its single destination. A message without a call label yields a default
// label.
sl::AddressLabel subscriberAddressOf(const sl::Message& message)
{
    sl::AddressLabel to;
    const sl::AddressLabel* call = message.callLabel();
    if (!call)
        return to;
    if (hx::StatBitArray* channels = call->GetMultiCastAddress())
        to.setMultiCastAddress(*channels, 0);
    else
        to.SetDestination(call->GetSingleCastAddress());
    return to;
}

void logDesktopRefused(const std::string& name, const std::string& reason)
{
    hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
        << "OnAddDesktopEvent refused: " << reason << " with desktop " << hx::printableText(name);
}

} // namespace window_manager

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

// The life-cycle mark of a window manager being destroyed.
constexpr hx::LifeCycleState cWindowManagerDestroyedMark = 0x100000;

template <class S> WindowManagerRMI<S>::WindowManagerRMI() : mActiveDesktop(window_manager::cInvalidDesktop) {}

template <class S>
WindowManagerRMI<S>::WindowManagerRMI(const hx::Empty& empty)
    : RecordingStreamSourceBase(empty), mActiveDesktop(window_manager::cInvalidDesktop)
{
}

template <class S>
WindowManagerRMI<S>::WindowManagerRMI(const std::string& path)
    : RecordingStreamSourceBase(path), mActiveDesktop(window_manager::cInvalidDesktop)
{
}

template <class S> WindowManagerRMI<S>::~WindowManagerRMI()
{
    addLifeCycleMark(cWindowManagerDestroyedMark);
    // A slot must not run into members that are about to go.
    disconnect_all();
    // A root that outlives the manager counts its own tree only.
    for (const auto& entry : mDesktops)
        if (entry.second.root) {
            // Done directly, because uncountDesktop would find the root still in mDesktops and
            // leave it counted.
            mCensus->leave(entry.second.root.get());
            entry.second.root->countIn({});
        }
}

template <class S> void WindowManagerRMI<S>::describe(sl::ClassDescription<WindowManagerRMI>& c)
{
    using Label = sl::AddressLabel;
    c.template base<LocalWindowManagerInterface>();
    window_manager::addBehaviour(c.record(), sl::IS_INTERFACE);
    c.xmlName("WindowManagerRMI");
    // The handlers are virtual: a call through these records reaches the most derived layer.
    c.template method<&WindowManagerRMI::OnSelectDesktopEvent,
                      sl::HomeOnlyRpcCall<decltype(&WindowManagerRMI::OnSelectDesktopEvent)>>(
        "WindowManagerType::OnSelectDesktopEvent", Label::EVENT, 1);
    // This event has its own call wrapper, DesktopCall, where the other events use
    // HomeOnlyRpcCall.
    c.template method<&WindowManagerRMI::OnAddDesktopEvent,
                      window_manager::DesktopCall<decltype(&WindowManagerRMI::OnAddDesktopEvent)>>(
        "WindowManagerType::OnAddDesktopEvent", Label::EVENT, 1);
    c.template method<&WindowManagerRMI::OnRemoveDesktopEvent,
                      sl::HomeOnlyRpcCall<decltype(&WindowManagerRMI::OnRemoveDesktopEvent)>>(
        "WindowManagerType::OnRemoveDesktopEvent", Label::EVENT, 5);
    c.template method<&WindowManagerRMI::OnLockOutputEvent,
                      sl::HomeOnlyRpcCall<decltype(&WindowManagerRMI::OnLockOutputEvent)>>(
        "WindowManagerType::OnLockOutputEvent", Label::EVENT, 1);
    c.template method<&WindowManagerRMI::onChangeResolutionEvent,
                      sl::HomeOnlyRpcCall<decltype(&WindowManagerRMI::onChangeResolutionEvent)>>(
        "WindowManagerType::onChangeResolutionEvent", Label::EVENT, 1);
    c.template method<&WindowManagerRMI::onChangeViewRegion,
                      sl::HomeOnlyRpcCall<decltype(&WindowManagerRMI::onChangeViewRegion)>>(
        "WindowManagerType::onChangeViewRegion", Label::EVENT, 1);
    c.template method<&WindowManagerRMI::getRecordingStreamSourceLCI>("getRecordingStreamSourceLCI", Label::PRIVATE,
                                                                      0);
    // The desktops, the active name and the output lock are not registered as properties here; the
    // relay's serialize replays them as events.
    c.property("mPhysicallyMonitors", &WindowManagerRMI::mPhysicallyMonitors);
    c.property("mViewRegion", &WindowManagerRMI::mViewRegion);
}

// An unknown name is logged and the current desktop stays active. The invalid name is accepted
// without an entry, which is how a sender selects no desktop.
template <class S> void WindowManagerRMI<S>::OnSelectDesktopEvent(const std::string& name)
{
    WriteHold hold(*this);
    if (!isValidDesktop(name) || mDesktops.count(name))
        mActiveDesktop = name;
    else
        window_manager::logUnknownSelection(name);
}

// Adds a desktop or replaces the one of that name; the active name stays as it is, so a new
// desktop is not shown until selected. The map is changed before uncountDesktop runs, because that
// looks for remaining holders of the old root. The copy in replaced keeps that root alive
// meanwhile.
template <class S>
void WindowManagerRMI<S>::OnAddDesktopEvent(const std::string& name, const SmartPtr<Node>& root, bool autoBackground,
                                            unsigned int background)
{
    WriteHold hold(*this);
    Desktop& desktop = mDesktops[name];
    const SmartPtr<Node> replaced = desktop.root;
    desktop.root = root;
    desktop.autoBackground = autoBackground;
    desktop.background = background;
    uncountDesktop(replaced);
    countDesktop(root);
}

// An unknown name changes nothing, not even the active desktop. The root is copied before the
// erase, which may drop the last other reference, and uncounted after it, when the map no longer
// lists this entry.
template <class S> void WindowManagerRMI<S>::OnRemoveDesktopEvent(const std::string& name)
{
    WriteHold hold(*this);
    const auto gone = mDesktops.find(name);
    if (gone == mDesktops.end())
        return;
    const SmartPtr<Node> root = gone->second.root;
    mDesktops.erase(gone);
    uncountDesktop(root);
    // Whichever desktop went, the first remaining one is shown.
    mActiveDesktop = mDesktops.empty() ? std::string(window_manager::cInvalidDesktop) : mDesktops.begin()->first;
}

template <class S> void WindowManagerRMI<S>::OnLockOutputEvent(bool locked)
{
    WriteHold hold(*this);
    mLockOutput = locked;
}

// A list of exactly cMaxMonitors entries is accepted; a longer one is neither stored nor passed
// on. The inner scope releases this handler's lock before the remote call and the event, so it is
// not held by this handler while listeners run.
template <class S> void WindowManagerRMI<S>::onChangeResolutionEvent(const MonitorList& monitors)
{
    if (monitors.size() > window_manager::cMaxMonitors) {
        window_manager::logMonitorListRefused(monitors.size());
        return;
    }
    {
        WriteHold hold(*this);
        if (!window_manager::sameMonitorList(monitors, mPhysicallyMonitors))
            mPhysicallyMonitors = monitors;
    }
    // Subscribers and viewers hear of every list, also of one that changed nothing.
    this->remoteInvoke(sl::AddressLabel(), &WindowManagerRMI::onChangeResolutionEvent, monitors);
    mChangedViewEvent();
}

// The region is stored before anyone is notified, so a listener that reads it back gets the new
// one.
template <class S> void WindowManagerRMI<S>::onChangeViewRegion(const hx::Region& view)
{
    {
        WriteHold hold(*this);
        if (!view.equals(mViewRegion))
            mViewRegion = view;
    }
    this->remoteInvoke(sl::AddressLabel(), &WindowManagerRMI::onChangeViewRegion, view);
    mChangedViewEvent();
}

// Tells just whether the name differs from the invalid one. A true answer does not mean that such
// a desktop exists, so callers look it up in mDesktops as well.
template <class S> bool WindowManagerRMI<S>::isValidDesktop(const std::string& name)
{
    return name != window_manager::cInvalidDesktop;
}

// Walks a copy, because each removal erases from mDesktops and would invalidate the iterator. The
// handler is virtual, so in a relay each removal also reaches the subscribers.
template <class S> void WindowManagerRMI<S>::removeDesktops()
{
    WriteHold hold(*this);
    const Desktops copy = mDesktops;
    for (const auto& entry : copy)
        OnRemoveDesktopEvent(entry.first);
}

// Adds up the windows that the manager would hold afterwards. The entry of the same name is left
// out, as it would be replaced: with 100 windows under A and 50 under B, a new root of 70 for A
// gives 120. A root held under several names counts once, and a total equal to the limit is
// admitted. A null root brings no windows and passes.
template <class S>
bool WindowManagerRMI<S>::admitsDesktop(const std::string& name, const SmartPtr<Node>& root) const
{
    if (!root)
        return true;
    // A window of another tree as a root would belong to two trees, and its parent's end would
    // leave it pointing at the freed parent.
    if (root->parent()) {
        window_manager::logDesktopRefused(name, "the root is a child of another window");
        return false;
    }
    ReadHold hold(*this);
    std::set<const Node*> counted{root.get()};
    size_t windows = root->subtreeSize();
    for (const auto& entry : mDesktops)
        if (entry.first != name && entry.second.root && counted.insert(entry.second.root.get()).second)
            windows += entry.second.root->subtreeSize();
    if (windows <= window_node::cMaxTreeNodes)
        return true;
    window_manager::logDesktopRefused(name, "the desktops of the window manager would hold more than " +
                                                std::to_string(window_node::cMaxTreeNodes) + " windows");
    return false;
}

// Enters the root in the census and has its tree counted there; uncountDesktop undoes both.
template <class S> void WindowManagerRMI<S>::countDesktop(const SmartPtr<Node>& root)
{
    if (!root)
        return;
    mCensus->enter(root.get());
    root->countIn(mCensus);
}

// Must be called after the map has changed. A root held under both A and B stays counted when A
// goes, since the entry for B is still found.
template <class S> void WindowManagerRMI<S>::uncountDesktop(const SmartPtr<Node>& root)
{
    if (!root)
        return;
    for (const auto& entry : mDesktops)
        if (entry.second.root == root)
            return;
    mCensus->leave(root.get());
    root->countIn({});
}

// Compares the active name, the desktop names and the window trees. The background settings,
// output lock, monitors and view region take no part.
template <class S> bool WindowManagerRMI<S>::equals(const LocalWindowManagerInterface& other) const
{
    const auto* manager = dynamic_cast<const WindowManagerRMI*>(&other);
    if (!manager)
        return false;
    if (manager == this)
        return true;
    ReadHold holdMine(*this);
    ReadHold holdTheirs(*manager);
    if (mActiveDesktop != manager->mActiveDesktop || mDesktops.size() != manager->mDesktops.size())
        return false;
    // Both maps are walked in step. Their sizes were found equal, so the second iterator cannot
    // run past its end.
    auto theirs = manager->mDesktops.begin();
    for (auto mine = mDesktops.begin(); mine != mDesktops.end(); ++mine, ++theirs) {
        const SmartPtr<Node>& myRoot = mine->second.root;
        const SmartPtr<Node>& theirRoot = theirs->second.root;
        if (mine->first != theirs->first || bool(myRoot) != bool(theirRoot))
            return false;
        if (myRoot && !myRoot->equals(*theirRoot))
            return false;
    }
    return true;
}

// Answers null when this manager has no recording abilities, and does nothing when out is null.
// The pointer is handed over without adding a reference.
template <class S> void WindowManagerRMI<S>::getRecordingStreamSourceLCI(recording::RecordingStreamSourceLCI** out)
{
    if (out)
        *out = HasRecordingAbilities() ? static_cast<recording::RecordingStreamSourceLCI*>(this) : nullptr;
}

// Desktops kept from before a lost connection go before the base class handles the new one, so
// that they do not mix with those the home sends.
template <class S> void WindowManagerRMI<S>::onObjectHomeConnected()
{
    removeDesktops();
    LocalWindowManagerInterface::onObjectHomeConnected();
}

template <class S> void WindowManagerRMI<S>::onObjectHomeDisconnected(hx::ErrorID error)
{
    // The desktops stay: they are shown until the home is reached again.
    LocalWindowManagerInterface::onObjectHomeDisconnected(error);
}

template <class S> std::string WindowManagerRMI<S>::activeDesktop() const
{
    ReadHold hold(*this);
    return mActiveDesktop;
}

template <class S> bool WindowManagerRMI<S>::isOutputLocked() const
{
    ReadHold hold(*this);
    return mLockOutput;
}

// The map is a copy, but its entries share the window roots with the manager. The caller can walk
// it without the lock, and its references keep the roots alive.
template <class S> typename WindowManagerRMI<S>::Desktops WindowManagerRMI<S>::desktops() const
{
    ReadHold hold(*this);
    return mDesktops;
}

// The relay derives from this class with the same type store, so each store instantiated for
// WindowManagerProxy needs its line here too.
template class WindowManagerRMI<WindowTypeStore4Proxy>;
template class WindowManagerRMI<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowManagerRMI<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowManagerRMI<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
