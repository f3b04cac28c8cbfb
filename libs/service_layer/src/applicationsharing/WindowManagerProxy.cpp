/*
 * Keeps a presented window model flowing to this side's subscribers and sends them content changes
 * in step with two timer entries. Desktop events first change the state held by the base class and
 * then go on to the subscribers, while connects and disconnects are collected in bit sets indexed
 * by client. The speed-group pass counts its full passes, and the relay tick reads that count to
 * choose between a partial broadcast for the active desktop and a full one for every desktop with
 * a root. The broadcasts consume the bit sets and the change collector, so clients are removed
 * before others are added.
 */
#include "applicationsharing/WindowManagerProxy.h"

#include "FuncAndLine.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "delegate/QueuedCalls.h"
#include "graphic/CoordinateRange.h"
#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "ClassVersion.h"
#include "presentation/Message.h"
#include "rpc/RPC_Server.h"
#include "time/Clock.h"

#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace service {

namespace window_manager {

namespace {

// The queued bytes that count for a client are those of the content updates' priority.
constexpr sl::PriorityLevel cRelayContentPriority = 5;

std::atomic<int> gRelaysConstructed{0};

// One XML Schema record type whose attributes are all required integers.
std::string relaySchemaLine(const char* type, const std::vector<std::string>& attributes)
{
    // The names go into the text unescaped, so callers pass plain identifiers. Their order is the
    // order in which a value line must list its numbers.
    std::ostringstream line;
    line << "<xs:complexType name=\"" << type << "\">";
    for (const std::string& attribute : attributes)
        line << "<xs:attribute name=\"" << attribute << "\" type=\"xs:int\" use=\"required\"/>";
    line << "</xs:complexType>";
    return line.str();
}

// Gives 27 names: three for the one decompressor and three for each of eight compressors. The
// index is the outer loop, so the names run CompressorReset0, CompressorInBytes0,
// CompressorOutBytes0, CompressorReset1 and so on.
std::vector<std::string> relayCompressorAttributes()
{
    std::vector<std::string> names{"DecompressorReset0", "DecompressorInBytes0", "DecompressorOutBytes0"};
    for (int k = 0; k < 8; ++k)
        for (const char* kind : {"CompressorReset", "CompressorInBytes", "CompressorOutBytes"})
            names.push_back(kind + std::to_string(k));
    return names;
}

// RelayStatistics::write gives the effort and clients values by position, so a name added, dropped
// or moved here needs the same change there. The clients type has ten attributes: one total, five
// group sizes, the switch count and three data counters.
void writeRelaySchema()
{
    hx::FullLog(hx::LogProfile) << relaySchemaLine(
        "WindowManagerServer_Clients",
        {"NumberClients", "NumberClientsSpeed0", "NumberClientsSpeed1", "NumberClientsSpeed2", "NumberClientsSpeed3",
         "NumberClientsSpeed4", "SpeedGroupChanges", "DataIn", "DataDirectOut", "DataTrancodedOut"});
    // The effort line carries the eight timing totals of the client control, so the type
    // declares those eight.
    hx::FullLog(hx::LogProfile) << relaySchemaLine(
        "WindowManagerServer_Effort",
        {"TimeSerialization", "TimeDeserialization", "TimeUpdateServerRegion", "TimeSetAnyColorRect",
         "TimeSwitchSyncToAsync", "TimeBroadcastDeltaSync", "TimeBroadcastDeltaAsync", "TimeExtern"});
    hx::FullLog(hx::LogProfile) << relaySchemaLine("WindowManagerServer_Compressors", relayCompressorAttributes());
}

// Joins the type name and the session start time with an underscore. The value lines repeat the
// result in quotes, which ties them to the declared element.
std::string relayElementName(const char* type)
{
    std::ostringstream name;
    name << type << '_' << hx::sessionStartTime;
    return name.str();
}

void writeRelayElement(const std::string& name, const char* type)
{
    hx::FullLog(hx::LogProfile) << "<xs:element name=\"" << name << "\" type=\"" << type << "\"/>";
}

} // namespace

RelayStatistics::RelayStatistics()
    : mClientsStatName(relayElementName("WindowManagerServer_Clients")),
      mCompressorsStatName(relayElementName("WindowManagerServer_Compressors")),
      mEffortStatName(relayElementName("WindowManagerServer_Effort"))
{
    // The declarations of two relays made at once must not interleave.
    static std::mutex declaring;
    std::lock_guard<std::mutex> hold(declaring);
    // The count is read and raised under the lock, so a second relay that waited for it finds 1
    // and leaves the record types out. It is atomic because constructed() reads it without the
    // lock.
    if (gRelaysConstructed.load() == 0)
        writeRelaySchema();
    writeRelayElement(mClientsStatName, "WindowManagerServer_Clients");
    writeRelayElement(mCompressorsStatName, "WindowManagerServer_Compressors");
    writeRelayElement(mEffortStatName, "WindowManagerServer_Effort");
    ++gRelaysConstructed;
}

int RelayStatistics::constructed()
{
    return gRelaysConstructed.load();
}

void RelayStatistics::write(const SharedClientControl& control) const
{
    {
        // The inner scope ends the effort entry before the clients entry is begun, so the two are
        // not open at once.
        hx::FullLog effort(hx::LogProfile);
        effort.site(__FILE__, __LINE__) << '"' << mEffortStatName << '"';
        for (int t = 0; t < SharedClientControl::kTimingCount; ++t)
            effort << ' ' << control.timing(static_cast<SharedClientControl::Timing>(t)).total / 1000;
    }
    hx::FullLog clients(hx::LogProfile);
    clients.site(__FILE__, __LINE__) << '"' << mClientsStatName << '"' << ' ' << control.allClients().count();
    for (int g = 0; g < SharedClientControl::kSpeedGroupCount; ++g)
        clients << ' ' << control.speedGroup(g).mMembers.count();
    clients << ' ' << control.speedGroupSwitches() << ' ' << control.dataIn() << ' ' << control.dataDirectOut() << ' '
            << control.dataTranscodedOut();
}

} // namespace window_manager

using hx::delegate::comfort::WriteHold;
using window_manager::cRelayContentPriority;

// The life-cycle mark of a relay being destroyed.
constexpr hx::LifeCycleState cRelayDestroyedMark = 0x80000;
// In milliseconds, while the intervals below are in microseconds, the unit of the clock they are
// compared with: 64 here and 64000 there are the same span.
constexpr unsigned int cRelayPeriodMs = 64;
constexpr uint64_t cRelayFullPassIntervalQs = 64000;
// One and a half full-pass intervals: between a first full pass at 64000 and a second at 128000,
// the intermediate one falls halfway.
constexpr uint64_t cRelayFirstMidPassQs = 96000;
constexpr uint64_t cRelayStatisticsIntervalQs = 10000000;
// One broadcast in this many full speed-group passes adds clients and visits every desktop.
constexpr uint32_t cRelayFullBroadcastPasses = 8;
// The widest client set: the largest multiple of 32 a signed 32-bit width holds.
constexpr unsigned int cRelayMostClients = 0x7FFFFFE0u;

template <class S> WindowManagerProxy<S>::WindowManagerProxy()
{
    setUpRelay();
}

template <class S> WindowManagerProxy<S>::WindowManagerProxy(const hx::Empty& empty) : Base(empty)
{
    setUpRelay();
}

template <class S> WindowManagerProxy<S>::WindowManagerProxy(const std::string& path) : Base(path)
{
    setUpRelay();
}

// Shared by the three constructors. The exporter is built from the collector and the validity
// flag, so these come first. The timers are set last, because their callbacks use the pending-tick
// event, the collector and the client control.
template <class S> void WindowManagerProxy<S>::setUpRelay()
{
    mPendingTicks = new hx::threading::CountableEvent(1);
    mIsValid = new ExportInterface::IsValid;
    mChangeCollector = new ExportInterface::ChangeCollector;
    mExportInterface = ExportInterface(mChangeCollector.get(), mIsValid);
    // The manager's own exporter is a window that is always shown: its requests count from
    // now on (turning it visible counts nothing).
    mExportInterface.UpdateVisibleWindowRegion(hx::Point(), hx::Region(), hx::Region(), hx::Region(), 0,
                                               applicationsharing::ColorFilterZozAdapter(), true);
    mSharedClientControl = new SharedClientControl;
    // One clock reading serves all three deadlines, which puts them exactly 64, 96 and 10000 ms
    // from here.
    const uint64_t now = hx::time::time_qs();
    mNextFullPass = now + cRelayFullPassIntervalQs;
    mNextMidPass = now + cRelayFirstMidPassQs;
    mNextStatistics = now + cRelayStatisticsIntervalQs;

    hx::time::LayerTimer* timer = hx::time::LayerTimer::instance();
    const int period = static_cast<int>(hx::time::LayerTimer::getTicksFromPeriodMs(cRelayPeriodMs));
    // Registered first, so that the speed-group pass runs before the relay tick of the same tick.
    mSpeedGroupTimerId =
        timer->SetTimer(hx::time::LayerTimer::QUEUE_FRONT, 99, &WindowManagerProxy::UpdateSpeedGroupAssignmentEx,
                        this, period, nullptr, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__));
    mLayerTimerId = timer->SetTimer(hx::time::LayerTimer::QUEUE_MIDDLE, 1, &WindowManagerProxy::LayerTimerCallback,
                                    this, period, nullptr, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__));
}

// The validity flag is cleared and the timers are stopped before any member or the base class
// goes. No posted tick can still be waiting at this point, since its functor would hold a
// reference that keeps the relay alive.
template <class S> WindowManagerProxy<S>::~WindowManagerProxy()
{
    this->addLifeCycleMark(cRelayDestroyedMark);
    mIsValid->invalidate();
    hx::time::LayerTimer* timer = hx::time::LayerTimer::instance();
    timer->KillTimer(mSpeedGroupTimerId);
    timer->KillTimer(mLayerTimerId);
}

template <class S> void WindowManagerProxy<S>::describe(sl::ClassDescription<WindowManagerProxy>& c)
{
    c.template base<Base>();
    window_manager::addBehaviour(c.record(), sl::IS_PROXY);
    c.xmlName("WindowManagerProxy");
    // The record is given the address of this object, so it is static and outlives the call; each
    // instantiation of the template has its own.
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "ThisType", sl::cClassRevision,
                                          sl::cClassRevision);
    c.record().SetClassVersion(&version);
}

// Subscribers -------------------------------------------------------------------------------

template <class S> unsigned int WindowManagerProxy<S>::AdjustManagmentStructs(unsigned int count)
{
    // The connect and disconnect handlers call this with the write lock already held, so the lock
    // has to admit the same thread again.
    WriteHold hold(*this);
    const unsigned int managed = static_cast<unsigned int>(mManagedClients);
    // Rounded up to 32, and held where the widths still fit the sets' signed sizes.
    const unsigned int rounded = count > cRelayMostClients ? cRelayMostClients : (count + 31u) & ~31u;
    // Counts of 1 to 32 give 32, and 33 gives 64. The cap is applied before the addition, since
    // adding 31 near the top of the unsigned range would wrap to a small width.
    if (rounded <= managed)
        return managed;
    const hx::Point size(static_cast<int32_t>(rounded), 1);
    // The sets grow together because the broadcasts combine them and hand them over side by side.
    // A further client set needs its Resize here too.
    mNewClients.Resize(size);
    mRemovedClients.Resize(size);
    mRemovedFromActiveOnly.Resize(size);
    for (int g = 0; g < kSpeedGroupCount; ++g) {
        mSpeedGroupChanges[g].Resize(size);
        mNoClients[g].Resize(size);
    }
    mSharedClientControl->AdjustCapacity(static_cast<int>(rounded));
    mManagedClients = static_cast<int>(rounded);
    return rounded;
}

// The client is not served at once: its descriptor waits in the control, and its bit in
// mNewClients, until broadcastFull adds it. Index 32 asks for a count of 33 and so widens the sets
// to 64. A negative index is reported to the base class but gets no slot.
template <class S> void WindowManagerProxy<S>::onSubscriberConnected(int index)
{
    Base::onSubscriberConnected(index);
    if (index < 0)
        return;
    WriteHold hold(*this);
    AdjustManagmentStructs(static_cast<unsigned int>(index) + 1);
    auto descriptor = std::make_unique<ClientDescriptorEx>();
    descriptor->mClientIndex = index;
    mSharedClientControl->SetPendingClient(index, std::move(descriptor));
    // A slot given up and taken again between two broadcasts has its bit in mRemovedClients as
    // well, and that bit must stay so that the old client is still removed.
    mNewClients.Set(static_cast<uint32_t>(index), 0);
}

// During shutdown the sets are left alone and just the base class is told. A negative index ends
// here before either.
template <class S> void WindowManagerProxy<S>::onSubscriberDisconnected(int index, hx::ErrorID error)
{
    if (index < 0)
        return;
    if (!this->isShutDown()) {
        WriteHold hold(*this);
        AdjustManagmentStructs(static_cast<unsigned int>(index) + 1);
        mSharedClientControl->ReleasePendingClient(index);
        // A client that came and went between two full broadcasts must not be announced as new.
        // The removal is noted whether or not the client had been added yet.
        mNewClients.Reset(static_cast<uint32_t>(index), 0u);
        mRemovedClients.Set(static_cast<uint32_t>(index), 0);
    }
    Base::onSubscriberDisconnected(index, error);
}

// State replay --------------------------------------------------------------------------------

template <class S> void WindowManagerProxy<S>::serialize(sl::Message& message) const
{
    // Held for the whole replay, so that the desktops and the active name cannot change between
    // its messages.
    WriteHold hold(*this);
    Base::serialize(message);
    if (this->mLockOutput)
        passOn(&Base::OnLockOutputEvent, true);
    passOn(&Base::onChangeResolutionEvent, this->mPhysicallyMonitors);
    passOn(&Base::onChangeViewRegion, this->mViewRegion);
    // Desktops without a root have nothing a subscriber could show: they are left out.
    const auto active = this->mDesktops.find(this->mActiveDesktop);
    const bool activeShown = active != this->mDesktops.end() && active->second.root;
    // Added before it is selected, because OnSelectDesktopEvent refuses a name without a desktop.
    // Going ahead of the others lets a subscriber show it before the rest arrive.
    if (activeShown) {
        const auto& d = active->second;
        this->remoteInvoke(window_manager::subscriberAddressOf(message), &Base::OnAddDesktopEvent, active->first,
                           d.root, d.autoBackground, static_cast<unsigned int>(d.background));
        this->remoteInvoke(window_manager::subscriberAddressOf(message), &Base::OnSelectDesktopEvent, active->first);
    }
    // The active desktop was sent above and is skipped. If it is absent or has no root, nothing is
    // selected and the loop sends each desktop that has a root.
    for (auto it = this->mDesktops.begin(); it != this->mDesktops.end(); ++it) {
        if ((activeShown && it == active) || !it->second.root)
            continue;
        this->remoteInvoke(window_manager::subscriberAddressOf(message), &Base::OnAddDesktopEvent, it->first,
                           it->second.root, it->second.autoBackground,
                           static_cast<unsigned int>(it->second.background));
    }
}

// The default label names no particular receiver, whereas serialize uses subscriberAddressOf to
// direct the desktop events at the subscriber being served.
template <class S>
template <class Method, class... Args>
void WindowManagerProxy<S>::passOn(Method method, const Args&... args) const
{
    this->remoteInvoke(sl::AddressLabel(), method, args...);
}

// Desktop events ------------------------------------------------------------------------------

template <class S> typename WindowManagerProxy<S>::Node* WindowManagerProxy<S>::activeRoot() const
{
    // The pointer is borrowed from the desktop entry, so it may be used just as long as the caller
    // holds the relay's lock and the entry stays.
    if (!Base::isValidDesktop(this->mActiveDesktop))
        return nullptr;
    const auto active = this->mDesktops.find(this->mActiveDesktop);
    return active == this->mDesktops.end() ? nullptr : active->second.root.get();
}

// Position and shape are copied under a short read lock, released before the pass over the tree
// begins. For a root at 100, 50 the offset is -100, -50, while the visible region is the window
// shape moved by 100, 50. The negation is done in 64 bits and clamped, because the lowest 32-bit
// value has no positive counterpart.
template <class S> void WindowManagerProxy<S>::updateServerRegion(Node& root)
{
    hx::Point position;
    hx::Region shape;
    {
        hx::delegate::comfort::ReadHold holdRoot(root);
        position = root.properties().m_position;
        shape = root.properties().m_windowRegion;
    }
    // The pass starts at the negated root position, so that the root itself lies at 0, 0.
    const hx::Point offset(hx::graphic::clampToCoordinate(-int64_t{position.x}),
                           hx::graphic::clampToCoordinate(-int64_t{position.y}));
    hx::Region visible(shape);
    visible.OffsetRgn(position);
    hx::Rectlist covered;
    covered.reserve(8);
    root.UpdateServerRegion(offset, shape, covered, visible, 0, applicationsharing::ColorFilterZozAdapter(), true);
}

// The base class activates the first remaining desktop whichever one went, so the active name is
// compared before and after. With A, B and C held in that order and C shown, removing B switches
// to A and requests new regions. The event is passed on even if the name was unknown.
template <class S> void WindowManagerProxy<S>::OnRemoveDesktopEvent(const std::string& name)
{
    WriteHold hold(*this);
    const std::string previous = this->mActiveDesktop;
    Base::OnRemoveDesktopEvent(name);
    if (this->mActiveDesktop != previous && Base::isValidDesktop(this->mActiveDesktop))
        mExportInterface.RequestRegionUpdate();
    passOn(&Base::OnRemoveDesktopEvent, name);
}

// The tree is connected to the exporter and the client control before subscribers hear of the
// desktop. New regions are requested whether or not the added desktop is the active one.
template <class S>
void WindowManagerProxy<S>::OnAddDesktopEvent(const std::string& name, const SmartPtr<Node>& root,
                                              bool autoBackground, unsigned int background)
{
    WriteHold hold(*this);
    Base::OnAddDesktopEvent(name, root, autoBackground, background);
    if (root)
        root->ConnectServerEvents(mExportInterface, mSharedClientControl);
    mExportInterface.RequestRegionUpdate();
    passOn(&Base::OnAddDesktopEvent, name, root, autoBackground, background);
}

// Selecting the shown desktop again, or a name the base class refuses, leaves the active name as
// it was, and then nothing is passed on.
template <class S> void WindowManagerProxy<S>::OnSelectDesktopEvent(const std::string& name)
{
    WriteHold hold(*this);
    const std::string previous = this->mActiveDesktop;
    Base::OnSelectDesktopEvent(name);
    if (this->mActiveDesktop == previous)
        return;
    // Relay ticks recompute the regions of the active desktop alone, so the one being left gets
    // its pass here.
    const auto left = this->mDesktops.find(previous);
    if (left != this->mDesktops.end() && left->second.root)
        updateServerRegion(*left->second.root);
    mExportInterface.RequestRegionUpdate();
    passOn(&Base::OnSelectDesktopEvent, name);
}

// Timers --------------------------------------------------------------------------------------

template <class S> void WindowManagerProxy<S>::LayerTimerCallback(void* self, const unsigned long& now)
{
    auto* relay = static_cast<WindowManagerProxy*>(self);
    // The timers start while the relay's derived parts are still being built: a relay that its
    // maker does not hold yet, or one being destroyed, is left alone.
    hx::smart_ptr::HoldAlive alive;
    alive.setIfHeld(relay);
    // The reference is tested first, because mPendingTicks may be read only while the relay is
    // held. Dropping a tick loses no change: the collector and the client sets keep theirs for the
    // next one.
    if (alive.get() && relay->mPendingTicks->getCount() == 0)
        relay->onLayerTimer(now);
}

// No pending count is tested here, so passes can queue behind a busy owner thread. Each carries
// its own tick time and is measured against the deadlines when it runs.
template <class S> void WindowManagerProxy<S>::UpdateSpeedGroupAssignmentEx(void* self, const unsigned long& now)
{
    auto* relay = static_cast<WindowManagerProxy*>(self);
    hx::smart_ptr::HoldAlive alive;
    alive.setIfHeld(relay);
    if (alive.get())
        relay->updateSpeedGroupAssignmentEx(now);
}

template <class S> void WindowManagerProxy<S>::updateSpeedGroupAssignmentEx(unsigned long now)
{
    // The functor carries the tick time and a counted reference, so the relay lives until the
    // posted call has run. Without an owner thread the work is done on the calling thread.
    if (hx::threading::ThreadObj* owner = this->hx::SingleThreadPolicy::ownerThread(); owner && !this->isOwnerThread()) {
        SmartPtr<WindowManagerProxy> self(this);
        owner->post(hx::delegate::makeFunctorBox([self, now] { self->updateSpeedGroupAssignmentEx(now); }));
        return;
    }
    sl::RPC_Server::AccessRpcServerContext server(this->getRpcServer());
    // Without a server the deadlines and the pass count stay put, so the pass is made at the first
    // tick that finds one.
    if (!server)
        return;
    // Refers to the server context on this stack, so it must not be used after this call has
    // returned.
    const auto queued = [&server](int client) { return server->getPendingBytes(client, cRelayContentPriority); };
    // After a full pass at T, the next is due at T + 64000 and an intermediate one at T + 32000. A
    // tick at T + 63900 is too early for the full pass and makes the intermediate one; a tick at T
    // + 127900 makes the full pass.
    if (now >= mNextFullPass) {
        mSharedClientControl->FullPass(queued, [this] { mExportInterface.RequestExport(); });
        mNextFullPass = now + cRelayFullPassIntervalQs;
        mNextMidPass = now + cRelayFullPassIntervalQs / 2;
        ++mFullPassCount;
    } else if (now >= mNextMidPass) {
        mSharedClientControl->IntermediatePass(queued);
        mNextMidPass = now + cRelayFullPassIntervalQs;
    }
}

template <class S> void WindowManagerProxy<S>::onLayerTimer(unsigned long now)
{
    if (hx::threading::ThreadObj* owner = this->hx::SingleThreadPolicy::ownerThread(); owner && !this->isOwnerThread()) {
        SmartPtr<WindowManagerProxy> self(this);
        owner->post(hx::delegate::makeFunctorBox([self, now] { self->onLayerTimer(now); }, {}, mPendingTicks));
        return;
    }
    // Every event sent during the broadcast goes through the object's server.
    sl::RPC_Server::AccessRpcServerContext server(this->getRpcServer());
    WriteHold hold(*this);
    if (now >= mNextStatistics) {
        mNextStatistics = now + cRelayStatisticsIntervalQs;
        mStatistics.write(*mSharedClientControl);
    }
    // Regions are brought up to date before the broadcast visits the windows. The added content
    // change lets the broadcast go ahead when nothing but a region changed, since its test looks
    // at the content count.
    if (mChangeCollector->regionChanges() != 0) {
        if (Node* root = activeRoot())
            updateServerRegion(*root);
        mChangeCollector->CountContentChange();
    }
    // The count starts at 0, so counts 1 to 7 give partial broadcasts and 8 a full one. A tick
    // that finds the count unchanged makes the same kind again.
    if (mFullPassCount % cRelayFullBroadcastPasses != 0)
        broadcastPartial();
    else
        broadcastFull();
}

// Newcomers and group changes are left for the full broadcast. Without a content change or a root
// nothing is consumed: the counts and removal bits stay for a later tick.
template <class S> void WindowManagerProxy<S>::broadcastPartial()
{
    Node* root = activeRoot();
    if (mChangeCollector->contentChanges() == 0 || !root)
        return;
    // Reset before the contents are encoded, so that a change reported during the broadcast counts
    // for the next tick instead of being wiped.
    mChangeCollector->Reset();
    const bool removals = mRemovedClients.count() > 0;
    if (removals)
        mSharedClientControl->removeClients(mRemovedClients);
    root->BroadcastDelta(mNoClients[0], mNoClients.data(), mRemovedClients);
    if (removals) {
        // If client 5 has left, the active tree now knows, and bit 5 joins those of earlier
        // partial broadcasts here until the other desktops are told.
        mRemovedFromActiveOnly.AssignUnion(0, mRemovedClients.grid(), 0, 1);
        mRemovedClients.Reset();
    }
}

template <class S> void WindowManagerProxy<S>::broadcastFull()
{
    // Bits in mRemovedFromActiveOnly cause no broadcast by themselves and wait for another reason.
    // A newcomer is one, so the former holder of its slot is reported no later than the newcomer.
    bool due = (mChangeCollector->contentChanges() != 0 && activeRoot()) || mNewClients.count() > 0 ||
               mRemovedClients.count() > 0;
    // A client that left any group, the slowest one too, must learn of it from this broadcast.
    for (const hx::StatBitArray& changes : mSpeedGroupChanges)
        due = due || changes.count() > 0;
    if (!due)
        return;
    mChangeCollector->Reset();
    // Departed clients leave the control before newcomers enter it, because a reused slot can be
    // in both sets.
    if (mRemovedClients.count() > 0)
        mSharedClientControl->removeClients(mRemovedClients);
    if (mNewClients.count() > 0)
        mSharedClientControl->AddClients(mNewClients);
    // A client counts once for each group set it is in: two bits in one set and one in another add
    // 3.
    int switches = 0;
    for (const hx::StatBitArray& changes : mSpeedGroupChanges)
        switches += changes.count();
    mSharedClientControl->CountSpeedGroupSwitches(switches);
    // The active desktop may hear of a departure twice, which changes nothing there.
    hx::StatBitArray removed = mRemovedClients;
    removed.AssignUnion(0, mRemovedFromActiveOnly.grid(), 0, 1);
    for (const auto& desktop : this->mDesktops)
        if (desktop.second.root)
            desktop.second.root->BroadcastDelta(mNewClients, mSpeedGroupChanges.data(), removed);
    // Cleared after the loop, because each tree in it has to be given the same sets.
    mNewClients.Reset();
    mRemovedClients.Reset();
    mRemovedFromActiveOnly.Reset();
    for (hx::StatBitArray& changes : mSpeedGroupChanges)
        changes.Reset();
}

// The member functions are defined in this source file, so a type store can be used with the relay
// elsewhere only if it is instantiated here.
template class WindowManagerProxy<WindowTypeStore4Proxy>;
template class WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowManagerProxy<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
