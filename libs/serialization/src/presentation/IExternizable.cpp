// The remotable object: construction, names and paths, registration, the ownership tree,
// behaviour and configuration, the coupling to its RPC server and the dump.

#include "presentation/IExternizable.h"

#include "log/FullLog.h"
#include "presentation/ExternizableObjectHooks.h"
#include "presentation/SerializableTypeInfo.h"
#include "rpc/RPC_Server.h"
#include "time/Clock.h"
#include "tools/StringTokenizer.h"

#include <ios>
#include <ostream>
#include <utility>
#include <vector>

namespace sl {

namespace {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

// One indentation level deeper for the lifetime of the scope.
class DeeperIndentation {
public:
    DeeperIndentation() { hx::FullLog::incTab(1); }
    ~DeeperIndentation() { hx::FullLog::incTab(-1); }
    // A copy would run the destructor a second time and leave the indentation one level too
    // shallow.
    DeeperIndentation(const DeeperIndentation&) = delete;
    DeeperIndentation& operator=(const DeeperIndentation&) = delete;
};

} // namespace

// Construction ----------------------------------------------------------------------------

void IExternizable::setDefaults()
{
    // Each constructor here runs this before it names or registers the object, so the hooks are in
    // place by then and the creation channel is that of the call being handled on this thread.
    installExternizableObjectHooks();
    mCreationChannel = SerializationContext::GetCallerChannel();
    mStateChangeTime = hx::time::time_ms();
}

void IExternizable::takeNewName()
{
    // The object has no path yet, so setZozPath asks no server and just stores the generated name.
    // Nothing here assigns the object to a server; that takes a later registerAs.
    setZozPath(RPC_Server::getNewObjName());
}

IExternizable::IExternizable()
{
    setDefaults();
    takeNewName();
    addLifeCycleMark(cDefaultMark);
}

// The hx::Empty tag selects an object without any name: it takes no generated one and is not
// registered.
IExternizable::IExternizable(const hx::Empty&)
{
    setDefaults();
    addLifeCycleMark(cUnnamedMark);
}

IExternizable::IExternizable(const std::string& path)
{
    setDefaults();
    registerAs(path);
    addLifeCycleMark(cNamedMark);
}

IExternizable::IExternizable(const std::string& path, const SmartPtr<hx::threading::ThreadInfo>& thread)
{
    // The thread is set before registerAs because an object that gets a server may connect to
    // channel events, and subscribeChannelEvents passes the working thread along as their owner.
    moveToThread(thread);
    setDefaults();
    registerAs(path);
    addLifeCycleMark(cNamedOnThreadInfoMark);
}

IExternizable::IExternizable(hx::threading::ThreadObj* thread)
{
    // A null thread is passed on as an empty ThreadInfo pointer instead of being dereferenced.
    moveToThread(thread ? thread->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>());
    setDefaults();
    takeNewName();
    addLifeCycleMark(cUnnamedMark);
}

IExternizable::IExternizable(const std::string& path, hx::threading::ThreadObj* thread)
{
    moveToThread(thread ? thread->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>());
    setDefaults();
    registerAs(path);
    addLifeCycleMark(cNamedOnThreadMark);
}

IExternizable::IExternizable(const SmartPtr<hx::threading::ThreadInfo>& thread)
{
    moveToThread(thread);
    setDefaults();
    takeNewName();
    addLifeCycleMark(cOnThreadInfoMark);
}

// Copies in stages: the behaviour always, subscribers and subscription state only on request. The
// copy has a lock of its own and is registered under the source's directory with the new name, so
// it becomes a sibling, not a replacement.
IExternizable::IExternizable(const IExternizable& other, const std::string& name, bool copySubscribers,
                             bool copyState)
    : hx::delegate::CallBack(other), hx::threading::ReaderWriterLockable(), ISerializable(other)
{
    setDefaults();
    mBehaviourTraits = other.mBehaviourTraits;
    mWorkBehaviour = other.mWorkBehaviour;
    if (copySubscribers) {
        // Only the source's matrix is locked; nobody else can reach the one of the object under
        // construction.
        hx::threading::LockableGuard guard(&other.mSubscribtionStateMatrix);
        mSubscribtionStateMatrix.copyFrom(other.mSubscribtionStateMatrix);
        mResponseChannel = other.mResponseChannel.load();
    }
    if (copyState) {
        mSubscribtionState = other.mSubscribtionState;
        mHomeChannel = other.mHomeChannel;
        mStateChangeTime = other.mStateChangeTime;
        mLastError = other.mLastError;
    }
    // A copy is never connected to the server's channel events, but wants them when its
    // source had or wanted them.
    mChannelEventsState = ((other.mChannelEventsState >> 16) | (other.mChannelEventsState & 0xFFFF)) << 16;
    {
        // registerAs takes the server from the serialization context when the object holds none,
        // so the source's server is put there for just this call.
        IExternizableAndRpcServerContext beside(other.getRpcServer(), this, false);
        registerAs(other.getZozDirectory() + name);
    }
    configure(getZozPath(), static_cast<BehaviourTraitsConstants>(other.mWorkBehaviour), other.mAutoLifeCycle,
              other.mAutoLifeCycleDelay, other.mSubscribeRetry);
    addLifeCycleMark(cCopyMark);
}

IExternizable::~IExternizable()
{
    // The order matters: timers go first so that none is left for a dying object, then the home
    // and subscribers are told, and only then does localUnlink take the object out of the server
    // and the tree.
    addLifeCycleMark(cDestructionBeginsMark);
    if (mRpcServer)
        mRpcServer->releaseTimers(this);
    const bool notifyHome = (mSubscribtionState & RootSubscription) != 0;
    const bool notifySubscribers = getNumberAtLeastWeakRootSubscribers() > 0;
    onObjectHomeDisconnecting(hx::sl_DeleteObjectHome, notifyHome, notifySubscribers);
    localUnlink();
    SerializablePropertyInfo::forgetObject(this);
    addLifeCycleMark(cDestructionEndsMark);
}

// Names and paths ------------------------------------------------------------------------

bool IExternizable::setZozPath(const std::string& path)
{
    // An object that has both a path and a server is renamed by the server, whose answer is
    // returned. In any other case the path is simply stored, which cannot fail. The hold lasts
    // only for copying the pointer, not for the server call.
    SmartPtr<RPC_Server> server;
    {
        ReadHold hold(*this);
        if (!mZozPath.empty())
            server = mRpcServer;
    }
    RPC_Server::AccessRpcServerContext access(server);
    if (access)
        return access->renameObject(this, path);
    setZozPathElements(path);
    return true;
}

bool IExternizable::setZozPath(const std::string& directory, const std::string& name)
{
    return setZozPath(AddressLabel::MergePath(directory, name));
}

void IExternizable::setZozPathElements(const std::string& path)
{
    // One hold covers the path and both its parts, so they change together.
    WriteHold hold(*this);
    mZozPath = path;
    AddressLabel::SplitPath(mZozDirectory, mInstanceName, path);
}

bool IExternizable::registerAs(const std::string& path)
{
    std::string directory, name;
    AddressLabel::SplitPath(directory, name, path);
    return registerAs(directory, name);
}

// Gives the object its root, its path and its server, in that order. Directory and name are joined
// by plain concatenation, so a directory must come with its trailing separator. Returns true only
// when the object ends up with both a path and a server.
bool IExternizable::registerAs(const std::string& directory, const std::string& name)
{
    acquire_write();
    const SmartPtr<RPC_Server> held = mRpcServer;
    const bool hadPath = !mZozPath.empty();
    const bool changed = !(name == mInstanceName && directory == mZozDirectory);
    const SmartPtr<RPC_Server> server = held ? held : SerializationContext::GetCurrentRPC_Server();
    // An object that already has a root keeps it; otherwise the object being read around this one,
    // if there is one, becomes its root.
    if (!mRootObj) {
        // An object never becomes its own root, even when it is read into itself.
        const IExternizable* parent = SerializationContext::GetCurrentParent(this);
        if (parent && parent != this) {
            mRootObj = const_cast<IExternizable*>(parent);
            mRootObj->RegisterChild(this);
        }
    }
    const IExternizable* root = mRootObj;
    const std::string rootDirectory = root ? root->getZozDirectory() : std::string();
    // An empty directory means the root's: with a root in "a/b/" the name "x" becomes "a/b/x",
    // while directory "c/" gives "c/x". Without a root directory the parts are used as given.
    if (!rootDirectory.empty()) {
        if (directory.empty() || changed)
            setZozPath((directory.empty() ? rootDirectory : directory) + name);
    } else if (changed) {
        setZozPath(directory + name);
    }
    // An object that had both server and path was already renamed inside setZozPath. Only one that
    // lacked either still has to be assigned, to its own server or to the context's.
    const bool assign = (!held || !hadPath) && server;
    release_write();
    // This runs after release_write, so the server is not entered under the hold taken above; a
    // path that is still empty is never assigned.
    if (assign && !getZozPath().empty())
        server->assignObject(this);
    ReadHold hold(*this);
    return !mZozPath.empty() && mRpcServer;
}

std::string IExternizable::getZozPath() const
{
    ReadHold hold(*this);
    return mZozPath;
}

std::string IExternizable::getZozDirectory() const
{
    ReadHold hold(*this);
    return mZozDirectory;
}

std::string IExternizable::getInstanceName() const
{
    ReadHold hold(*this);
    return mInstanceName;
}

// Builds a path that starts at a root server. Without a server the plain path is returned. A
// directory that already contains the root's name is cut to start there; otherwise the way from
// the nearest root is put in front.
std::string IExternizable::getRessourcePath() const
{
    const std::string path = getZozPath();
    std::string directory, name;
    AddressLabel::SplitPath(directory, name, path);
    RPC_Server::AccessRpcServerContext server(getRpcServer());
    if (!server)
        return path;
    if (!directory.empty()) {
        const std::string rootName = server->getRootRpcServerName();
        hx::StringTokenizer elements(directory, "/");
        while (elements.hasTokensLeft()) {
            const std::string element = elements.next();
            // The root's name carries a trailing slash, so one is added for the comparison. With
            // root name "r/", directory "a/r/b/" and name "x", the element "a" is skipped and the
            // result is "r/b/x".
            if (element + "/" != rootName)
                continue;
            std::string resource = element + "/";
            while (elements.hasTokensLeft())
                resource += elements.next() + "/";
            return resource + name;
        }
        return AddressLabel::FlipPath(server->retrievePath2NearestRootNode(directory)) + path;
    }
    // A bare name has no directory to search, so the server's own name stands in: server "s" and
    // name "x" give "s/x", preceded by the way from the root server when this is not one.
    if (server->isRootServer())
        return server->getName() + "/" + name;
    return AddressLabel::FlipPath(server->getRootRpcServerNetworkAddress()) + server->getName() + "/" + name;
}

// Ownership tree --------------------------------------------------------------------------

void IExternizable::RegisterChild(IExternizable* child)
{
    hx::threading::LockableGuard guard(&mChildren);
    mChildren.insert(child);
}

void IExternizable::DeregisterChild(IExternizable* child)
{
    hx::threading::LockableGuard guard(&mChildren);
    mChildren.erase(child);
}

void IExternizable::RemoveRootObj(IExternizable* root)
{
    WriteHold hold(*this);
    // The pointer is cleared only while it still names the given root, so a root set in the
    // meantime stays.
    if (mRootObj == root)
        mRootObj = nullptr;
}

void IExternizable::localUnlinkFromRoot()
{
    IExternizable* root = mRootObj;
    if (!root)
        return;
    root->DeregisterChild(this);
    RemoveRootObj(root);
}

void IExternizable::localUnlink()
{
    // Leaves the server first, then unlinks the children recursively, then leaves the root. The
    // server pointer is copied under a short hold and used after it is released.
    SmartPtr<RPC_Server> server;
    {
        ReadHold hold(*this);
        if (!mZozPath.empty())
            server = mRpcServer;
    }
    if (server)
        server->removeObject(this);
    {
        hx::threading::LockableGuard guard(&mChildren);
        // All children are pinned before the first leaves: one that goes when it is unlinked may
        // take a sibling with it, which then leaves the set. A child that another thread is
        // destroying is not pinned; it stays in the set, and so stays valid, while the set is held.
        std::vector<std::pair<IExternizable*, hx::smart_ptr::HoldAlive>> children;
        for (IExternizable* child : mChildren) {
            hx::smart_ptr::HoldAlive alive;
            if (!child->isShutDown())
                alive.set(child);
            children.emplace_back(child, alive);
        }
        // Each localUnlink erases its child from mChildren through DeregisterChild, so the loop
        // walks the copied list; an iterator of the set would become invalid. That call locks the
        // set again on this thread, so the lock has to be reentrant.
        for (const auto& [child, alive] : children)
            if (alive.get() || mChildren.count(child) != 0)
                child->localUnlink();
    }
    localUnlinkFromRoot();
}

std::set<IExternizable*> IExternizable::getChildren() const
{
    // The caller gets a snapshot and can walk it without holding the set's lock.
    hx::threading::LockableGuard guard(const_cast<ChildSet*>(&mChildren));
    return mChildren;
}

bool IExternizable::isOwnedByType(const std::string& cppTypeName) const
{
    // The walk starts with the object itself, so an object of the named type counts as owned by
    // that type.
    for (const IExternizable* object = this; object; object = object->mRootObj)
        if (object->getTypeInfo()->GetCppName() == cppTypeName)
            return true;
    return false;
}

bool IExternizable::isOwnedByObject(const std::string& instanceName) const
{
    for (const IExternizable* object = this; object; object = object->mRootObj)
        if (object->getInstanceName() == instanceName)
            return true;
    return false;
}

// Behaviour and configuration ------------------------------------------------------------

const TypeInfo* IExternizable::getTypeInfo() const
{
    // The record is looked up on first use and then kept. Threads that meet here early may each
    // call initTypeInfo and store its result.
    const TypeInfo* record = mTypeInfo.load();
    if (!record) {
        record = initTypeInfo();
        mTypeInfo.store(record);
    }
    return record;
}

BehaviourTraitsConstants IExternizable::getBehaviourTraits() const
{
    // IS_UNINITIALIZED means not looked up yet. A class without the trait is stored as IS_UNKNOWN,
    // a different value, so the lookup is not repeated for it.
    if (mBehaviourTraits != IS_UNINITIALIZED)
        return static_cast<BehaviourTraitsConstants>(mBehaviourTraits);
    WriteHold hold(*this);
    const uint64_t trait = getTypeInfo()->GetCustomTrait(C_BEHAVIOUR_TRAIT);
    mBehaviourTraits = trait == TypeInfo::cNoCustomTrait ? uint32_t{IS_UNKNOWN} : static_cast<uint32_t>(trait);
    return static_cast<BehaviourTraitsConstants>(mBehaviourTraits);
}

int32_t IExternizable::getWorkBehaviour() const
{
    if (mWorkBehaviour != IS_UNINITIALIZED)
        return static_cast<int32_t>(mWorkBehaviour);
    WriteHold hold(*this);
    // Until configure or a copy sets a work behaviour, the class's own traits apply.
    // getBehaviourTraits may take the write hold a second time on this thread, so it has to be
    // reentrant.
    mWorkBehaviour = getBehaviourTraits();
    return static_cast<int32_t>(mWorkBehaviour);
}

void IExternizable::configure(const std::string& path, BehaviourTraitsConstants workBehaviour, bool autoLifeCycle,
                              unsigned delayMs, unsigned retryMs)
{
    // The life cycle check may let go of the object, yet mSubscribeRetry is written after it; the
    // pin keeps the object valid until the end.
    hx::smart_ptr::HoldAlive alive(this);
    // An empty path means keep the current one.
    setZozPath(path.empty() ? getZozPath() : path);
    mWorkBehaviour = workBehaviour;
    mAutoLifeCycle = autoLifeCycle;
    mAutoLifeCycleDelay = delayMs;
    // Both settings must be stored before this check, which is there to apply them.
    evualateAutoLifeCycleMode(false);
    mSubscribeRetry = retryMs;
}

void IExternizable::setAutoLifeCycle(bool on, unsigned delayMs)
{
    mAutoLifeCycle = on;
    mAutoLifeCycleDelay = delayMs;
    evualateAutoLifeCycleMode(false);
}

void IExternizable::init()
{
    WriteHold hold(*this);
    // Resets the state fields only; path, server and children are left alone. With
    // IS_UNINITIALIZED both behaviour getters fetch the class trait again on their next call.
    mBehaviourTraits = IS_UNINITIALIZED;
    mWorkBehaviour = IS_UNINITIALIZED;
    mRootObj = nullptr;
    mSubscribtionState = Unsubscribed;
    mHomeChannel = -2;
    mStateChangeTime = hx::time::time_ms();
    mLastError = hx::NoError;
    mAutoLifeCycleDelay = 0;
    mSubscribeRetry = 0;
    mResponseChannel = -2;
    mAutoLifeCycle = false;
    mAutoLifeCyclePointerCount = 0;
    mChannelEventsState = 0;
}

// RPC server coupling ---------------------------------------------------------------------

void IExternizable::onRPC_ServerAdded(SmartPtr<RPC_Server> server)
{
    {
        WriteHold hold(*this);
        mRpcServer = server;
    }
    // Passing false adds no new wish: it connects only if one was recorded while the object had no
    // server.
    subscribeChannelEvents(false);
}

SmartPtr<RPC_Server> IExternizable::getRpcServer() const
{
    ReadHold hold(*this);
    return mRpcServer;
}

// mChannelEventsState packs two numbers: the low 16 bits are nonzero while connected, the high 16
// bits count wishes made without a server. Two such wishes give 0x20000, connecting then makes it
// 0x20001, and losing the server sets it to 0x10000, so the next server is connected again.
void IExternizable::subscribeChannelEvents(bool want)
{
    const SmartPtr<RPC_Server> server = getRpcServer();
    const bool connected = (mChannelEventsState & 0xFFFF) != 0;
    if (server && !connected && (want || (mChannelEventsState >> 16) != 0)) {
        // Connecting and walking the existing channels share one server lock. Channels that were
        // there before are reported through the same handler as later ones.
        hx::threading::LockableGuard guard(&server->serverLock());
        const SmartPtr<hx::threading::ThreadInfo> owner = getWorkingThreadInfo();
        server->getAddedSinkConnectorEvent()->connect(this, &IExternizable::onAddedSinkConnector, owner);
        server->getRemovedSinkConnectorEvent()->connect(this, &IExternizable::onRemovedSinkConnector, owner);
        for (int channel : server->existingChannels())
            onAddedSinkConnector(channel);
        mChannelEventsState += 1;
    } else if (want && !connected) {
        mChannelEventsState += 0x10000;
    }
}

void IExternizable::onRPC_ServerRemoving()
{
    // Giving up the server can end an automatic life cycle, so the object is pinned until the
    // method is done.
    hx::smart_ptr::HoldAlive alive(this);
    WriteHold hold(*this);
    if (mRpcServer && (mChannelEventsState & 0xFFFF) != 0) {
        mRpcServer->getAddedSinkConnectorEvent()->disconnect(this);
        mRpcServer->getRemovedSinkConnectorEvent()->disconnect(this);
        // One wish is left behind, with the connected half at zero, so that onRPC_ServerAdded
        // connects to the next server.
        mChannelEventsState = 0x10000;
    }
    // Both handlers run while mRpcServer is still set; the pointer is reset only afterwards, and
    // the life cycle is evaluated last, without a server.
    onSubscriberDisconnecting(-3, hx::sl_ConnectionClosed, false, false);
    onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, false);
    mRpcServer.reset();
    evualateAutoLifeCycleMode(true);
}

void IExternizable::onAddedSinkConnector(int)
{
    hx::smart_ptr::HoldAlive alive(this);
}

void IExternizable::onRemovedSinkConnector(int channel)
{
    hx::smart_ptr::HoldAlive alive(this);
    // Losing the home's channel cuts this object off from its home: the home cannot be told any
    // more, but the subscribers are. Any other channel can only concern subscribers reached
    // through it.
    if (channel == mHomeChannel)
        onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, true);
    else
        onSubscriberDisconnecting(channel, hx::sl_ConnectionClosed, true, false);
}

// Diagnostics -----------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const IExternizable& object)
{
    {
        ReadHold hold(object);
        const TypeInfo* record = object.getTypeInfo();
        const int subscribers = object.getNumberSubscribers();
        const bool homeConnected = (object.getSubscribtionState() & (IExternizable::Subscribed | IExternizable::Subscribing)) != 0;
        // Counts appear in decimal and hexadecimal, so 10 subscribers print as 10(0xa). Each
        // std::hex is followed by std::dec, or later numbers on the stream would come out in
        // hexadecimal.
        os << hx::tab << object.getZozPath() << " <--> " << (record ? record->GetCppName() : std::string("unknown"))
           << "   ( " << std::dec << subscribers << "(0x" << std::hex << subscribers << std::dec << ")"
           << ", " << (homeConnected ? 1 : 0) << "(channel: " << object.getHomeChannel() << ")"
           << ", " << subscribers << "(0x" << std::hex
           << object.mSubscribtionStateMatrix.getClientMask(IExternizable::Subscriber) << std::dec << ")"
           << ")" << std::endl;
    }
    DeeperIndentation deeper;
    // The object's own read hold has ended by now, so it is not kept while the whole subtree is
    // printed. Each level of recursion adds one tab.
    for (const IExternizable* child : object.getChildren())
        os << *child;
    return os;
}

// Sorts by home channel, then by path; if either pointer is null the addresses decide. Two objects
// with equal channel and path count as the same, so a set keeps one of them. Neither key may
// change while the object sits in a container sorted this way.
bool SortIExternizableForPath::operator()(const IExternizable* a, const IExternizable* b) const
{
    if (!a || !b)
        return std::less<const IExternizable*>()(a, b);
    if (a->getHomeChannel() != b->getHomeChannel())
        return a->getHomeChannel() < b->getHomeChannel();
    return a->getZozPath() < b->getZozPath();
}

} // namespace sl
