// Persistent remotable objects: their configuration, the publishing attempts and the poll of
// the interactive desktop.

#include "presentation/IPersistable.h"

#include "log/FullLog.h"
#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"
#include "threading/LoginSessions.h"
#include "time/LayerTimer.h"

#include <cstdio>

namespace sl {

namespace {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;
using hx::time::LayerTimer;

// The desktop object of the timer thread (of the thread that ticks a timer without one).
hx::threading::InteractiveDesktopLCI* timerThreadDesktop()
{
    const pthread_t timerThread = LayerTimer::instance()->GetSystemId();
    return hx::threading::gGetSingletonFoo(timerThread ? timerThread : pthread_self());
}

} // namespace

std::atomic<bool> IPersistable::gWithinInteractiveDesktop{false};
std::atomic<int32_t> IPersistable::mInstances{0};
std::atomic<unsigned int> IPersistable::mPollingTimer{LayerTimer::INVALID_HANDLE};

// Never destroyed: the poll emits it on the timer thread, which may still run while exit
// destroys the process's statics, and objects that end there disconnect from it.
hx::delegate::signal0<void>& IPersistable::interactiveDesktopEvent()
{
    static hx::delegate::signal0<void>* event = new hx::delegate::signal0<void>;
    return *event;
}

// Construction -------------------------------------------------------------------------------

IPersistable::IPersistable() { init(); }
IPersistable::IPersistable(const hx::Empty& empty) : IExternizable(empty) { init(); }
IPersistable::IPersistable(const std::string& path) : IExternizable(path) { init(); }
IPersistable::IPersistable(const std::string& path, const SmartPtr<hx::threading::ThreadInfo>& thread)
    : IExternizable(path, thread)
{
    init();
}
IPersistable::IPersistable(hx::threading::ThreadObj* thread) : IExternizable(thread) { init(); }
IPersistable::IPersistable(const std::string& path, hx::threading::ThreadObj* thread) : IExternizable(path, thread)
{
    init();
}
IPersistable::IPersistable(const SmartPtr<hx::threading::ThreadInfo>& thread) : IExternizable(thread) { init(); }
IPersistable::IPersistable(const IPersistable& other, const std::string& name, bool copySubscribers, bool copyState)
    : hx::delegate::CallBack(other), IExternizable(other, name, copySubscribers, copyState)
{
    init();
}

void IPersistable::init()
{
    mPersistence = false;
    mInteractiveDesktop = timerThreadDesktop();
    interactiveDesktopEvent().connect(this, &IPersistable::onChangeInteractiveDesktop, getWorkingThreadInfo());
    if (mInstances.fetch_add(1) != 0)
        return;
    onTimerEvent(nullptr, 0);
    char name[256];
    std::snprintf(name, sizeof name, "%s (Line %d), ObjId: %u, this: %p", "void sl::IPersistable::init()", 222,
                  static_cast<unsigned>(serial()), static_cast<void*>(this));
    // The poll uses no context: the first instance may end before the timer does.
    mPollingTimer = LayerTimer::instance()->SetTimer(LayerTimer::QUEUE_MIDDLE, 0, &IPersistable::onTimerEvent, nullptr,
                                                     static_cast<int>(LayerTimer::getTicksFromPeriodMs(cPollingPeriodMs)),
                                                     nullptr, name);
}

IPersistable::~IPersistable()
{
    interactiveDesktopEvent().disconnect(this);
    if (mInstances.fetch_sub(1) == 1) {
        unsigned int timer = mPollingTimer.load();
        if (timer != LayerTimer::INVALID_HANDLE)
            LayerTimer::instance()->KillTimer(timer);
    }
    disconnectFromRootServer();
    hx::delegate::CallBack::disconnect_all();
}

void IPersistable::describe(ClassDescription<IPersistable>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_SYSTEM);
    c.method<&IPersistable::setCfgPersistenceRequest>("setCfgPersistenceRequest",
                                                      AddressLabel::REQUEST | RoleOnReceivingThread);
    c.method<&IPersistable::onCfgPersistenceResponse>("onCfgPersistenceResponse", AddressLabel::RESPONSE);
}

// Configuration ------------------------------------------------------------------------------

bool IPersistable::configureCfgPersistence(bool persistence, const std::string& zozName, const Key& key)
{
    WriteHold hold(*this);
    int changes = 0;
    if (persistence != mPersistence) {
        mPersistence = persistence;
        ++changes;
    }
    if (zozName != mAutoPublishLocationZozName) {
        mAutoPublishLocationZozName = zozName;
        ++changes;
    }
    if (key != mAutoPublishLocationKey) {
        mAutoPublishLocationKey = key;
        ++changes;
    }
    return changes > 0;
}

void IPersistable::setCfgPersistenceRequest(bool persistence, const std::string& zozName, const Key& key)
{
    // A peer changes the configuration only as a root subscriber; local callers always may.
    const int caller = SerializationContext::GetCallerChannel();
    const SmartPtr<RPC_Server> server = getRpcServer();
    if (caller >= 0 && server && server->isNetworkChannel(caller)
        && !mSubscribtionStateMatrix.isSet(caller, RootSubscriber)) {
        hx::FullLog(hx::LogWarning) << "refused setCfgPersistenceRequest of '" << getZozPath() << "' from channel "
                                    << caller << ", which holds no root subscription";
        return;
    }
    if (!configureCfgPersistence(persistence, zozName, key))
        return;
    remoteInvoke(AddressLabel(), &IPersistable::onCfgPersistenceResponse, this->persistence(),
                 autoPublishLocationZozName(), autoPublishLocationKey());
}

bool IPersistable::persistence() const
{
    ReadHold hold(*this);
    return mPersistence;
}

std::string IPersistable::autoPublishLocationZozName() const
{
    ReadHold hold(*this);
    return mAutoPublishLocationZozName;
}

IPersistable::Key IPersistable::autoPublishLocationKey() const
{
    ReadHold hold(*this);
    return mAutoPublishLocationKey;
}

std::string IPersistable::rootRpcServerNetworkAddress() const
{
    ReadHold hold(*this);
    return mRootRpcServerNetworkAddress;
}

// Publishing ---------------------------------------------------------------------------------

hx::ErrorID IPersistable::publishWeakReference()
{
    return hx::melko_NotImplemented;
}

hx::ErrorID IPersistable::tryPublishWeakReference()
{
    {
        ReadHold hold(*this);
        if (mAutoPublishLocationZozName.empty() || mAutoPublishLocationKey.empty()
            || mRootRpcServerNetworkAddress.empty())
            return hx::sl_CannotResolveRoute;
    }
    if (!(getWorkBehaviour() & IS_SERVER))
        return hx::sl_WrongBehaviour;
    return publishWeakReference();
}

void IPersistable::onRPC_ServerAdded(SmartPtr<RPC_Server> server)
{
    IExternizable::onRPC_ServerAdded(server);
    const SmartPtr<NameResolution> names = server ? server->getNameResolution() : SmartPtr<NameResolution>();
    if (!names)
        return;
    names->getUpdateRootServerEvent().connect(this, &IPersistable::onUpdateRootServer);
    {
        WriteHold hold(*this);
        mConnectedNames = names;
    }
    onUpdateRootServer(names.get());
}

void IPersistable::onRPC_ServerRemoving()
{
    disconnectFromRootServer();
    {
        WriteHold hold(*this);
        mRootRpcServerNetworkAddress.clear();
    }
    IExternizable::onRPC_ServerRemoving();
}

void IPersistable::disconnectFromRootServer()
{
    SmartPtr<NameResolution> names;
    {
        WriteHold hold(*this);
        names = std::move(mConnectedNames);
    }
    if (names)
        names->getUpdateRootServerEvent().disconnect(this);
}

void IPersistable::onUpdateRootServer(const NameResolution* names)
{
    {
        WriteHold hold(*this);
        mRootRpcServerNetworkAddress = names ? names->getRootRpcServerNetworkAddress() : std::string();
    }
    tryPublishWeakReference();
}

void IPersistable::onChangeInteractiveDesktop()
{
    tryPublishWeakReference();
}

// Interactive desktop ------------------------------------------------------------------------

void IPersistable::onTimerEvent(void*, const unsigned long&)
{
    const bool responsible = timerThreadDesktop()->responsibleForInteractiveDesktop();
    if (gWithinInteractiveDesktop.exchange(responsible) != responsible)
        interactiveDesktopEvent()();
}

void IPersistable::triggerInteractiveDesktopEvent()
{
    interactiveDesktopEvent()();
}

} // namespace sl
