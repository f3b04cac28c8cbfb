// The RPC server's life cycle (creation, access counting, shutdown, destruction on the work
// thread), its objects and its naming, which the name resolution answers.

#include "rpc/RPC_Server.h"

#include "log/FullLog.h"
#include "private/PerformSleep.h"
#include "presentation/AddressLabel.h"
#include "presentation/IExternizable.h"
#include "presentation/IntrospectorServer.h"
#include "presentation/SerializationContext.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/TypeRepository.h"
#include "rpc/NameResolution.h"
#include "rpc/RPCServerBios.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"

namespace sl {

namespace {

using hx::delegate::comfort::WriteHold;

// The shutdown's records keep fixed lines, so a log reader finds each by the same place
// whatever this file's layout.
constexpr const char* kServerLogSite = "libs/serialization/src/presentation/RPC_Server";
constexpr int kOutstandingAccessesLine = 208;
constexpr int kObjectsLeftLine = 230;

// Sleeps 1 ms serving the calling thread (its Qt events on the main thread, its queued calls
// elsewhere), so that accesses waiting for it can end.
void serveAndSleep()
{
    hx::performSleepEx(1);
}

} // namespace

// Creation and destruction ---------------------------------------------------------------------

RPC_Server* RPC_Server::Create(const std::string& name, bool isRootNode, bool sendPing, bool noRoutePropagation,
                               const SmartPtr<TypeRepository>& types, ChannelAttributes attributes)
{
    // The returned pointer is not for the caller to delete: the server holds a reference to itself
    // in mSelf and is released through Destroy.
    return new RPC_Server(name, types, isRootNode, sendPing, noRoutePropagation, std::move(attributes));
}

// The empty type pointer makes the main constructor create a repository for this server alone;
// passing one in lets several servers share it.
RPC_Server::RPC_Server(const std::string& name, bool isRootNode, bool sendPing, bool noRoutePropagation)
    : RPC_Server(name, SmartPtr<TypeRepository>(), isRootNode, sendPing, noRoutePropagation,
                 ChannelAttributes{RPC_SERVER_CONNECTOR, cChannelName, {}})
{
}

RPC_Server::RPC_Server(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRootNode,
                       bool sendPing, bool noRoutePropagation, ChannelAttributes attributes)
    : SourceSinkConnector(attributes),
      mObjects(new presentation::IntrospectorServer),
      mTypes(types ? types : SmartPtr<TypeRepository>(new TypeRepository)),
      mTimerId(hx::time::LayerTimer::INVALID_HANDLE),
      mSendPing(sendPing),
      mLastPingMs(hx::time::time_ms())
{
    // The system objects register through the server, and the tick may run at once after its
    // registration: the order matters.
    mNameResolution = new NameResolution(isRootNode, name, noRoutePropagation);
    mRpcServerBios = new RPCServerBios;
    // The server's reference to itself. assignObject below hands out temporary SmartPtrs made from
    // this; without mSelf the release of the first could drop the count to zero and delete the
    // server inside its own constructor. asyncDestroy gives the reference up.
    mSelf = this;
    RPC_ServerContext current(mSelf, false);
    // Has to exist before the first assignObject, which refuses objects while isConnected is
    // false. Its count is the number of accesses now open.
    mAccessEvent = new hx::threading::CountableEvent(0);
    assignObject(mNameResolution.get());
    assignObject(mRpcServerBios.get());
    // The object table is registered in itself, so tearDown finds and removes it with the other
    // objects.
    assignObject(mObjects.get());
    mNameResolution->getChangedRouteEvent().connect(this, &RPC_Server::onOnChangedRouteEvent);
    clearStatistic();
    mTimerId = hx::time::LayerTimer::instance()->SetTimer(
        hx::time::LayerTimer::QUEUE_BACK, 0, &RPC_Server::OnTimerEvent, this,
        static_cast<int>(hx::time::LayerTimer::getTicksFromPeriodMs(cTickMs)), nullptr, "sl::RPC_Server::RPC_Server");
}

RPC_Server::~RPC_Server()
{
    // After a complete shutdown by asyncDestroy this returns at once, since the access event is
    // gone and no stopped shutdown is waiting to be resumed.
    ShutDown();
    hx::delegate::CallBack::disconnect_all();
}

void RPC_Server::Destroy(RPC_Server* server)
{
    Destroy(server, SmartPtr<hx::threading::CountableEvent>());
}

// Moves the destruction to the server's work thread when called from another one. It runs on the
// calling thread if there is no work thread, if this is the work thread, or if posting fails. The
// posted call holds a bare pointer, which stays valid because mSelf is released only in
// asyncDestroy.
void RPC_Server::Destroy(RPC_Server* server, const SmartPtr<hx::threading::CountableEvent>& done)
{
    if (!server)
        return;
    const SmartPtr<hx::threading::ThreadInfo>& workThread = server->getWorkThread();
    if (workThread && hx::threading::currentThreadInfo() != workThread) {
        auto call = hx::delegate::makeFunctorBox([server] { asyncDestroy(server); }, workThread, done);
        if (hx::threading::post2thread(workThread, call))
            return;
    }
    asyncDestroy(server);
}

void RPC_Server::asyncDestroy(RPC_Server* server)
{
    if (!server)
        return;
    // Dropping mSelf may delete the server at once, so nothing may touch it afterwards. If
    // ShutDown returns false the reference stays, and a later Destroy can take the shutdown up
    // again.
    if (server->ShutDown())
        server->mSelf.reset();
}

// Holder --------------------------------------------------------------------------------------

RPC_Server::Holder::Holder(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRootNode,
                           bool sendPing, ChannelAttributes attributes)
    : mServer(Create(name, isRootNode, sendPing, false, types, std::move(attributes)))
{
}

RPC_Server::Holder::Holder(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRootNode,
                           bool sendPing, const SmartPtr<hx::threading::ThreadInfo>& thread)
    : Holder(name, types, isRootNode, sendPing, ChannelAttributes{RPC_SERVER_CONNECTOR, cChannelName, thread})
{
}

RPC_Server::Holder::Holder(const std::string& name, bool isRootNode, bool sendPing)
    : Holder(name, SmartPtr<TypeRepository>(), isRootNode, sendPing,
             ChannelAttributes{RPC_SERVER_CONNECTOR, cChannelName, {}})
{
}

RPC_Server::Holder::~Holder()
{
    RPC_Server::Destroy(mServer);
}

void RPC_Server::Holder::Destroy()
{
    RPC_Server::Destroy(mServer);
    // Cleared so that the holder's destructor passes null, which Destroy ignores, and does not
    // destroy the server twice.
    mServer = nullptr;
}

std::string RPC_Server::Holder::getDefaultName()
{
    return NameResolution::getHostName();
}

// Accesses ------------------------------------------------------------------------------------

RPC_Server::AccessRpcServerContext::AccessRpcServerContext(const SmartPtr<RPC_Server>& server)
{
    if (!server)
        return;
    // The same lock under which ShutDown takes the event away. An access is therefore either
    // counted before the shutdown starts waiting or finds no event and stays empty, with neither
    // mEvent nor mServer set.
    hx::threading::LockableGuard guard(&server->mAccessEventLock);
    if (!server->mAccessEvent)
        return;
    mEvent = server->mAccessEvent;
    mEvent->IncrementTicks();
    mServer = server;
}

// The context holds its own reference to the event, so the count is lowered correctly even after
// the server has let go of it.
RPC_Server::AccessRpcServerContext::~AccessRpcServerContext()
{
    if (mEvent)
        mEvent->DecrementTicks();
}

// Turns false as the first step of ShutDown, before any object is removed, so new accesses and new
// objects are refused during the whole teardown.
bool RPC_Server::isConnected() const
{
    hx::threading::LockableGuard guard(&mAccessEventLock);
    return static_cast<bool>(mAccessEvent);
}

// Shutdown ---------------------------------------------------------------------------------------

bool RPC_Server::ShutDown()
{
    // Taking the event out under the lock decides who shuts down: only one caller can receive it.
    // A caller that finds no event goes on only if an earlier shutdown stopped at the tick;
    // otherwise there is nothing for it to do.
    SmartPtr<hx::threading::CountableEvent> accesses;
    bool resumes = false;
    {
        hx::threading::LockableGuard guard(&mAccessEventLock);
        accesses = mAccessEvent;
        mAccessEvent.reset();
        // The exchange clears the flag while reading it, so of two callers trying to resume only
        // one succeeds.
        resumes = !accesses && std::exchange(mShutDownStopped, false);
    }
    if (accesses)
        waitForAccesses(accesses);
    else if (!resumes)
        return true;
    // The tick runs on this server, so it must be gone before the objects are. On failure the flag
    // lets the next ShutDown skip the wait for accesses and start again here.
    if (!removeTick()) {
        hx::threading::LockableGuard guard(&mAccessEventLock);
        mShutDownStopped = true;
        return false;
    }
    tearDown();
    return true;
}

bool RPC_Server::removeTick()
{
    // No process timer any more: the tick went with it.
    hx::time::LayerTimer* timer = hx::time::LayerTimer::GetSingletonPtr();
    unsigned int tick = mTimerId;
    // Only an unconfirmed removal counts as failure. mTimerId then keeps its value, because the
    // next attempt needs it to remove the same timer.
    if (!timer || timer->removeTimer(tick) != hx::time::LayerTimer::Removal::Unconfirmed) {
        mTimerId = hx::time::LayerTimer::INVALID_HANDLE;
        return true;
    }
    hx::FullLog(hx::LogError) << "rpc-server '" << getName()
                              << "': the removal of its tick was not confirmed and a tick may still run on it; "
                                 "the shutdown stops before tearing anything down and the server is kept";
    return false;
}

// Runs at most once to its end per server, after the accesses were waited for and the tick was
// removed. The order is objects, connections, then the two system objects that the getters hand
// out.
void RPC_Server::tearDown()
{
    // The paths are collected first and removed afterwards, since removing entries changes the
    // table being listed. removeObject takes the lock for each path itself and calls the object
    // outside it; a path that has gone meanwhile just returns false.
    std::set<std::string> paths;
    {
        hx::threading::LockableGuard guard(this);
        mObjects->getObjects(paths);
    }
    for (const std::string& path : paths)
        removeObject(path);
    waitForEmptyTable();
    disconnectAll();
    // Packages already handed over drain meanwhile.
    for (int step = 0; step < 10; ++step)
        serveAndSleep();
    // Declared outside the locked block on purpose: the members are cleared under the lock, but
    // these copies keep the objects until the function ends, so their destructors do not run while
    // the server lock is held. From then on both getters return null, which is why the naming
    // methods test for it.
    SmartPtr<RPCServerBios> bios;
    SmartPtr<NameResolution> names;
    {
        hx::threading::LockableGuard guard(this);
        bios = mRpcServerBios;
        names = mNameResolution;
        mRpcServerBios.reset();
        mNameResolution.reset();
    }
}

// The event is already detached from the server, so no new access can join and the count can only
// fall. The wait serves the thread between checks, because an open access may need this very
// thread to finish.
void RPC_Server::waitForAccesses(const SmartPtr<hx::threading::CountableEvent>& accesses)
{
    const uint64_t deadline = hx::time::time_ms() + cShutDownWaitMs;
    while (accesses->getCount() > 0 && hx::time::time_ms() < deadline)
        serveAndSleep();
    // The wait is bounded: after cShutDownWaitMs the number still open is logged and the shutdown
    // goes on regardless.
    if (accesses->getCount() > 0) {
        hx::FullLog(hx::LogError).site(kServerLogSite, kOutstandingAccessesLine)
            << accesses->getCount() << " outstanding access onto the rpc-server!";
        return;
    }
    SmartPtr<hx::threading::CountableEvent> confirmed = accesses;
    // Reached only with a count of 0, so the unlimited wait has no open access left to wait for.
    hx::threading::WaitForObjectEx(confirmed, hx::threading::kInfinite);
}

void RPC_Server::waitForEmptyTable()
{
    // Removed objects can leave the table late, so it gets the same bounded wait. Entries still
    // there at the deadline are logged and do not stop the teardown.
    const uint64_t deadline = hx::time::time_ms() + cShutDownWaitMs;
    while (!mObjects->empty() && hx::time::time_ms() < deadline)
        serveAndSleep();
    if (!mObjects->empty())
        hx::FullLog(hx::LogError).site(kServerLogSite, kObjectsLeftLine) << "!mObjectRepository->empty()";
}

// Objects ----------------------------------------------------------------------------------

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createRawPtr(hx::smart_ptr::HoldAlive& pin,
                                                                const std::string& path, const std::string& xmlType,
                                                                BehaviourTraitsConstants behaviour, bool autoLifeCycle,
                                                                const LifeCycleCfg& lifeCycle)
{
    // Both tests come before the table is asked, so a bad request creates nothing.
    if (path.empty())
        return {hx::sl_CannotResolveRoute, nullptr};
    if (behaviour == IS_UNKNOWN)
        return {hx::sl_WrongBehaviour, nullptr};
    const TypeInfo* type = mTypes->GetType(xmlType, behaviour);
    hx::ErrorID code = hx::NoError;
    IExternizable* object =
        mObjects->createIExternizableInstance(pin, path, type, behaviour, autoLifeCycle, lifeCycle, code);
    if (!object)
        return {code, nullptr};
    // One shared bit is enough: traits of binary 110 satisfy a request for 010, while 001 would
    // not. The object is still returned beside the error code, and EvualuateCreateRawResult
    // decides whether the caller gets it.
    if ((object->getBehaviourTraits() & behaviour) == 0)
        code = hx::sl_WrongBehaviour;
    // Tested last, so a wrong type replaces a wrong behaviour or any code set by the creation.
    if (!object->getTypeInfo()->isBaseOf(xmlType))
        code = hx::sl_WrongType;
    // An object that already has a server is not told again that it was added.
    if (!object->getRpcServer())
        object->onRPC_ServerAdded(SmartPtr<RPC_Server>(this));
    return {code, object};
}

SmartPtr<IExternizable> RPC_Server::Create(hx::ErrorID* error, const std::string& path, const std::string& xmlType,
                                           BehaviourTraitsConstants behaviour, const LifeCycleCfg& lifeCycle)
{
    // Keeps the raw pointer valid until the returned SmartPtr holds its own reference, so it must
    // live to the end of this function.
    hx::smart_ptr::HoldAlive pin;
    return EvualuateCreateRawResult(error, createRawPtr(pin, path, xmlType, behaviour, true, lifeCycle));
}

SmartPtr<IExternizable> RPC_Server::EvualuateCreateRawResult(hx::ErrorID* error,
                                                             const std::pair<hx::ErrorID, IExternizable*>& result) const
{
    if (error)
        *error = result.first;
    // Three of the error codes still hand out the object, so a caller can receive a non-null
    // pointer together with an error and has to look at both. Any other code, such as
    // sl_WrongType, gives null even if an object was found.
    switch (result.first) {
    case hx::NoError:
    case hx::sl_WrongState:
    case hx::sl_InsufficientRights:
    case hx::sl_ServerNotFound:
        return SmartPtr<IExternizable>(result.second);
    default:
        return SmartPtr<IExternizable>();
    }
}

// Returns false once the shutdown has begun or when the table refuses the object. The object
// learns of its server only after the table has accepted it.
bool RPC_Server::assignObject(IExternizable* object)
{
    if (!isConnected() || !mObjects->assignObject(object))
        return false;
    object->onRPC_ServerAdded(SmartPtr<RPC_Server>(this));
    return true;
}

bool RPC_Server::removeObject(const std::string& path)
{
    // Holds the object after the table has let go of it, so that the callback below still has a
    // live object.
    hx::smart_ptr::HoldAlive pin;
    IExternizable* removed;
    {
        hx::threading::LockableGuard guard(this);
        removed = mObjects->removeObject(pin, path);
    }
    if (!removed)
        return false;
    // Called after the lock is released, so the object's own code does not run under the server
    // lock.
    removed->onRPC_ServerRemoving();
    return true;
}

bool RPC_Server::removeObject(IExternizable* object)
{
    // A null object becomes the reserved null name, so the lookup by path handles that case too.
    return removeObject(object ? object->getZozPath() : std::string(cNullObjectName));
}

bool RPC_Server::renameObject(IExternizable* object, const std::string& path)
{
    // The holds are taken in the order object, server, table. Code that needs more than one of
    // them has to keep this order, or two threads could block each other.
    WriteHold objectHold(*object);
    hx::threading::LockableGuard serverGuard(this);
    WriteHold tableHold(*mObjects);
    // A real copy, needed because the next line changes the object's path and a failed rename has
    // to put the old one back. Path and table entry change under the same holds, so they agree
    // again before the holds are released.
    const std::string old = object->getZozPath();
    object->setZozPathElements(path);
    if (mObjects->renameObject(old, path, object))
        return true;
    object->setZozPathElements(old);
    return false;
}

IExternizable* RPC_Server::getIExternizableInstance(hx::smart_ptr::HoldAlive& pin, const std::string& path) const
{
    return mObjects->getIExternizableInstance(pin, path);
}

bool RPC_Server::hasObject(const std::string& path) const
{
    return mObjects->hasObject(path);
}

const std::string& RPC_Server::getXmlTypeOfObject(const std::string& path) const
{
    return mObjects->getXmlTypeOfObject(path);
}

ObjectRepository* RPC_Server::getObjectRepository()
{
    // tearDown empties the table but does not reset it, unlike the two system objects, so no null
    // test is needed here.
    return mObjects.get();
}

const ObjectRepository* RPC_Server::getObjectRepository() const
{
    return mObjects.get();
}

SmartPtr<NameResolution> RPC_Server::getNameResolution() const
{
    // Guards against tearDown clearing the member during the copy. The caller's reference then
    // keeps the object alive whatever the server does; the cast is there because the guard needs a
    // non-const server.
    hx::threading::LockableGuard guard(const_cast<RPC_Server*>(this));
    return mNameResolution;
}

SmartPtr<RPCServerBios> RPC_Server::getRpcServerBios() const
{
    hx::threading::LockableGuard guard(const_cast<RPC_Server*>(this));
    return mRpcServerBios;
}

std::string RPC_Server::getNewObjName()
{
    return NameResolution::getNewObjName("s");
}

int RPC_Server::subscribe(const IExternizable* object, const LifeCycleCfg& lifeCycle)
{
    const SmartPtr<NameResolution> names = getNameResolution();
    // -2 says that the name resolution is gone, which is the case after the teardown.
    return names ? names->subscribe(object, lifeCycle) : -2;
}

// Naming -----------------------------------------------------------------------------------

std::string RPC_Server::getNetworkAddress() const
{
    const SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->getNetworkAddress() : std::string();
}

std::string RPC_Server::getName() const
{
    const std::string address = getNetworkAddress();
    // The name is the network address without its last character, so an address of 5 characters
    // gives a name of 4. An empty address, as after the teardown, is returned unchanged, which
    // avoids computing 0 - 1 in an unsigned size.
    return address.empty() ? address : address.substr(0, address.size() - 1);
}

std::string RPC_Server::getRootRpcServerName() const
{
    const SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->getRootRpcServerName() : std::string();
}

std::string RPC_Server::getRootRpcServerNetworkAddress() const
{
    const SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->getRootRpcServerNetworkAddress() : std::string();
}

std::string RPC_Server::retrievePath2NearestRootNode(const std::string& path) const
{
    const SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->retrievePath2NearestRootNode(path) : std::string();
}

bool RPC_Server::isRootServer() const
{
    const SmartPtr<NameResolution> names = getNameResolution();
    // Also false after the teardown, so false alone does not prove that the server was a non-root
    // node.
    return names && names->isRootNode();
}

// References in incoming messages ------------------------------------------------------------

IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& pin, const std::string& name)
{
    const SmartPtr<RPC_Server> server = SerializationContext::GetCurrentRPC_Server();
    // The null name is a valid way to send no object, so it gives null before any lookup, as does
    // a malformed name or a call outside a server context.
    if (!server || name == cNullObjectName || !AddressLabel::IsValidName(name))
        return nullptr;
    const IExternizable* current = SerializationContext::GetCurrentObject();
    // The name is taken relative to the directory of the object now being handled and is simply
    // appended, so the directory must bring its own separator. Without a current object the name
    // is used as the full path. The pin, owned by the caller, must outlive the use of the returned
    // pointer.
    return server->getIExternizableInstance(pin, (current ? current->getZozDirectory() : std::string()) + name);
}

} // namespace sl
